#pragma once

#include <QIcon>
#include <QString>

// The icon theme's icon of that name; where the theme has none (no icon theme installed, or one
// without it), a drawn stand-in, so that a button made of nothing but its symbol is never blank.
QIcon themeSymbol(const QString& themeName);

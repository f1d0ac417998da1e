#pragma once

#include <QIcon>
#include <QString>

// The icon theme's icon of that name; where the theme has none (no icon theme installed, or one
// without it), a drawn stand-in, so that a button made of nothing but its symbol is never blank.
QIcon themeSymbol(const QString& themeName);

// The theme's first look reads its index and searches its folders (8 ms at start-up here), which
// the bar's first frame does without: while looks are held, themeSymbol() and the tray's symbols
// give their drawn stand-ins. Releasing them posts themeLooksReleased (NotificationCenter), on
// which the holders of such symbols ask again.
void holdThemeLooks();
void releaseThemeLooks();
bool themeLooksHeld();
inline const QString themeLooksReleased = QStringLiteral("MalvoryThemeLooksReleased");

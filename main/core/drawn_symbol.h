#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The shell's own drawings of the symbols it shows, in one colour, sharp at any size: what stands
// in where the icon theme has no icon of that name. Named by the theme's name ("system-shutdown")
// or the tray's ("speaker.wave.2.fill"); a name without a drawing gives a dot. Never a font
// character, which a desktop's fonts may lack.
QIcon drawnSymbol(const QString& name, const QColor& colour);

// Whether name has a drawing of its own (not the dot).
bool hasDrawnSymbol(const QString& name);

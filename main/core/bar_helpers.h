#pragma once

#include "platform/port/geometry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QMenu;
class QWidget;

// Where a bar button opens its pop-up menu, in the button's own coordinates with the origin at its
// bottom-left and y up: (0, -4) on a top bar (4 points below the button), else (0, height + 4)
// (4 points above it). A menu opens toward the middle of the screen.
Point menuPoint(const QWidget* button);

// The global top-left corner, in Qt's coordinates, of a menu of menuSize opened from button: on a
// top bar the menu hangs 4 points below the button, otherwise its bottom edge stands 4 points above
// the button's top, so that it never covers the bar.
QPoint menuTopLeft(const QWidget* button, const QSize& menuSize);
// Pops menu up at menuTopLeft without selecting an entry; returns at once.
void popUpMenu(QMenu* menu, QWidget* button);

// Shows a tool window centred on the primary screen, in front and active.
void presentCentred(QWidget* window);

// Where the main screen's top-left corner lies in Qt's global coordinates. Accessibility
// coordinates start there, but a window system's root need not: on X11 the primary monitor may stand
// right of another one. Every conversion to or from Qt's global coordinates goes through it.
QPoint qtOrigin();

// Interface rectangle <-> Qt's global geometry (y down from the main screen's top, at qtOrigin()).
QRect toQtRect(const Rect& interfaceRect);
Rect fromQtRect(const QRect& qtRect);

// The icon a bar button shows for an application: the file manager's icon tinted in
// Settings::finderColor() when bundleIdentifier is the file manager's and Settings::finderAsFolder()
// is on; otherwise the fallback (the application's own icon), or an empty image. The caller may change
// the image it gets: cached images are never touched.
QImage appIcon(const std::optional<QString>& bundleIdentifier, const std::optional<QImage>& fallback);

// Whether bundleIdentifier names the file manager whose icon appIcon tints.
bool isFileManager(const QString& bundleIdentifier);

// The file manager's icon, 256 by 256, tinted in colour (an invalid colour counts as the system
// yellow); cached per colour agreeing to three decimals. Nothing when there is no icon to tint.
std::optional<QImage> tintedFinder(const QColor& colour);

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

// A shown pop-up that has grown (its entries came after it opened) placed again from where it stood
// (was): one in the lower half of its screen keeps its bottom edge, as it opened upward; either
// way it is kept inside the screen's work area.
void regrowInScreen(QWidget* popup, const QRect& was);

// Shows a tool window centred on the primary screen, in front and active.
void presentCentred(QWidget* window);

// Where the main screen's top-left corner lies in Qt's global coordinates. Accessibility
// coordinates start there, but a window system's root need not: on X11 the primary monitor may stand
// right of another one. Every conversion to or from Qt's global coordinates goes through it.
QPoint qtOrigin();

// Interface rectangle <-> Qt's global geometry (y down from the main screen's top, at qtOrigin()).
QRect toQtRect(const Rect& interfaceRect);
Rect fromQtRect(const QRect& qtRect);
// The same for a point: a menu's corner, the pointer (QCursor::pos()).
QPoint toQtPoint(Point interfacePoint);
Point fromQtPoint(QPoint qtPoint);

// Whether bundleIdentifier names the file manager whose icon the bar tints (appIcon).
bool isFileManager(const QString& bundleIdentifier);

/*
 * Places the bar's menus, pop-ups and windows, recognises file managers, and converts between
 * interface coordinates, whose y grows upwards, and Qt's, whose y grows downwards. A conversion to
 * Qt flips y by the main screen's height and then adds the primary screen's origin; the way back
 * undoes these in reverse order. The flip uses the first screen of the Screens port and the shift
 * Qt's primary screen, so both must be the same screen.
 */
#include "main/core/bar_helpers.h"

#include "main/core/ax.h"
#include "main/core/settings.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

// In coordinates whose y grows upwards from the button's lower edge: -4 lies just below the
// button, height + 4 just above it.
Point menuPoint(const QWidget* button)
{
    if (Settings::barTop()) {
        return { 0, -4 };
    }
    return { 0, double(button->height()) + 4 };
}

QPoint menuTopLeft(const QWidget* button, const QSize& menuSize)
{
    if (Settings::barTop()) {
        return button->mapToGlobal(QPoint(0, button->height() + 4));
    }
    // A menu is placed by its top-left corner, so to end 4 pixels above the button it starts its
    // own height further up.
    return button->mapToGlobal(QPoint(0, -4)) - QPoint(0, menuSize.height());
}

void popUpMenu(QMenu* menu, QWidget* button)
{
    // Clears a highlight left from an earlier opening of the same menu.
    menu->setActiveAction(nullptr);
    menu->popup(menuTopLeft(button, menu->sizeHint()));
}

void regrowInScreen(QWidget* popup, const QRect& was)
{
    if (!popup || !popup->isVisible()) {
        return;
    }
    // The screen is found from the old place, so the pop-up stays on the screen where it was
    // opened.
    QScreen* screen = QGuiApplication::screenAt(was.center());
    if (!screen) {
        screen = popup->screen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect placed(was.topLeft(), popup->sizeHint().expandedTo(popup->minimumSizeHint()));
    // In the lower half of the screen the bottom edge stays put and the pop-up grows upwards: from
    // top 700 and height 200, a new height of 300 gives top 600.
    if (was.center().y() > screen->geometry().center().y()) {
        placed.moveBottom(was.bottom());
    }
    // The top is limited after the bottom, and the left after the right, so a pop-up too large for
    // the area keeps its top-left corner visible.
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveTop(std::max(placed.top(), area.top()));
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    if (placed != popup->geometry()) {
        popup->setGeometry(placed);
    }
}

bool isFileManager(const QString& bundleIdentifier)
{
    // The design's file manager (the Finder's bundle id, which the demo world and a settings file from a
    // Mac may name), and the desktop-entry names under which Linux file managers are installed.
    static const QStringList known { QStringLiteral("com.apple.finder"), QStringLiteral("org.gnome.Nautilus"),
        QStringLiteral("org.kde.dolphin"), QStringLiteral("thunar"), QStringLiteral("pcmanfm"),
        QStringLiteral("nemo"), QStringLiteral("caja") };
    return known.contains(bundleIdentifier, Qt::CaseInsensitive);
}

QRect toQtRect(const Rect& r)
{
    const Rect flipped = toAxRect(r);
    const QPoint origin = qtOrigin();
    // Each part is rounded by itself, so the size does not depend on the position.
    return QRect(int(std::lround(flipped.x())) + origin.x(), int(std::lround(flipped.y())) + origin.y(),
        int(std::lround(flipped.width())), int(std::lround(flipped.height())));
}

Rect fromQtRect(const QRect& r)
{
    const QPoint origin = qtOrigin();
    // Passes width and height on, as QRect's right and bottom lie one pixel inside the true edge.
    return toInterfaceRect(Rect(r.x() - origin.x(), r.y() - origin.y(), r.width(), r.height()));
}

QPoint toQtPoint(Point interfacePoint)
{
    const Point flipped = toAxPoint(interfacePoint, mainScreenHeight());
    return QPoint(int(std::lround(flipped.x)), int(std::lround(flipped.y))) + qtOrigin();
}

Point fromQtPoint(QPoint qtPoint)
{
    const QPoint p = qtPoint - qtOrigin();
    return toInterfacePoint(Point { double(p.x()), double(p.y()) }, mainScreenHeight());
}

QPoint qtOrigin()
{
    const QScreen* main = QGuiApplication::primaryScreen();
    return main ? main->geometry().topLeft() : QPoint();
}

void presentCentred(QWidget* window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // Without a screen the window is still shown, just not centred.
    window->show();
    window->raise();
    window->activateWindow();
}

#pragma once

#include <QAction>
#include <QObject>

#include <utility>

// Holds the scheduler's default timers (the heartbeat, rebuilds, refreshes, auto-hide) while a
// menu or a press on a bar button is open, as the platform's tracking loop does, so that no
// rebuild deletes the button or bar whose menu is showing. Ends with release(), with the menu's
// hiding, or with its own destruction, whichever comes first.
class TrackingHold : public QObject {
    Q_OBJECT
public:
    explicit TrackingHold(QObject* parent = nullptr);
    ~TrackingHold() override;
    void release();
    // A hold for the life of the menu's showing: parented to it, released when it hides.
    static void forMenu(class QMenu* menu);

private:
    bool m_held = false;
};

class QMenu;
class QPoint;
class QWidget;

// Bar menus, built anew each time and gone when closed; the timers wait while they show. A menu
// with nothing in it is not shown, and one the window system does not show holds nothing.
// A right click's menu at the pointer:
void showContextMenu(QMenu* menu, const QPoint& globalPos);
// A left click's menu at the button (menuPoint), no entry selected:
void showButtonMenu(QMenu* menu, QWidget* button);

// Deletes a menu once it has hidden and nothing of its own runs any more: never while the click
// that chose an entry is still being handled (the entry's action runs inside it), nor inside an
// event loop started meanwhile, since a dialog's loop returns through the menu's code.
void deleteOnceHidden(QMenu* menu);

// Runs an entry's action after the menu has closed and its click has been handled, not inside
// it: for an action that opens a dialog or otherwise runs an event loop, which would run on the
// menu's stack while the menu goes.
template <typename Action> void afterChoosing(QAction* item, const QObject* context, Action action)
{
    QObject::connect(item, &QAction::triggered, context, std::move(action), Qt::QueuedConnection);
}

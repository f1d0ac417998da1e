#include "main/core/tracking_hold.h"

#include "main/core/bar_helpers.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QAbstractEventDispatcher>
#include <QMenu>
#include <QThread>

#include <functional>
#include <memory>

TrackingHold::TrackingHold(QObject* parent)
    : QObject(parent)
{
    if (hasPlatform() && platform().scheduler) {
        platform().scheduler->beginTracking();
        m_held = true;
    }
}

TrackingHold::~TrackingHold()
{
    release();
}

void TrackingHold::release()
{
    if (m_held) {
        m_held = false;
        if (hasPlatform() && platform().scheduler) {
            platform().scheduler->endTracking();
        }
    }
}

void TrackingHold::forMenu(QMenu* menu)
{
    auto* hold = new TrackingHold(menu);
    QObject::connect(menu, &QMenu::aboutToHide, hold, &TrackingHold::release);
}

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Deletes the object once the event loop at `level` or an outer one is back: a loop nested
// deeper is one that was started while the object's code was on the stack.
void deleteAtLevel(QObject* object, int level)
{
    if (loopLevel() <= level) {
        object->deleteLater();
        return;
    }
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        object->deleteLater();
        return;
    }
    // Checked each time the loop goes idle; the nested loop's end is not announced otherwise.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, object, [object, level, waiting] {
            if (loopLevel() <= level) {
                QObject::disconnect(*waiting);
                object->deleteLater();
            }
        });
}

} // namespace

void deleteOnceHidden(QMenu* menu)
{
    // Told at the hiding, which comes before the chosen entry's action; the deletion is asked for
    // on a later turn of the loop, once that click has been handled.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        const int level = loopLevel();
        QMetaObject::invokeMethod(
            menu, [menu, level] { deleteAtLevel(menu, level); }, Qt::QueuedConnection);
    });
}

namespace {

// A bar menu goes when it hides. One with nothing in it is not popped up: on X11 an empty pop-up
// never maps, never takes the pointer and so never hides, and its hold would stop the timers for
// good. One that is not showing once popped up (refused by the window system) goes at once, and
// its hold with it; checked again on the next turn of the event loop, for a refusal that comes late.
void popUp(QMenu* menu, const std::function<void()>& show)
{
    if (menu->isEmpty()) {
        menu->deleteLater();
        return;
    }
    TrackingHold::forMenu(menu);
    deleteOnceHidden(menu);
    show();
    auto check = [menu] {
        if (!menu->isVisible()) {
            menu->deleteLater();
            if (auto* hold = menu->findChild<TrackingHold*>(QString(), Qt::FindDirectChildrenOnly)) {
                hold->release();
            }
        }
    };
    check();
    QMetaObject::invokeMethod(menu, check, Qt::QueuedConnection);
}

} // namespace

void showContextMenu(QMenu* menu, const QPoint& globalPos)
{
    popUp(menu, [menu, globalPos] { menu->popup(globalPos); });
}

void showButtonMenu(QMenu* menu, QWidget* button)
{
    popUp(menu, [menu, button] { popUpMenu(menu, button); });
}

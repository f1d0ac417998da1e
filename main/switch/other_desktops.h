#pragma once

#include "main/core/window_model.h"
#include "platform/port/desktops.h"
#include "platform/port/scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The desktops of the window system as the switcher needs them, over the Desktops port (null: the
// system has none, and only the desktop in view is known).
namespace DesktopCalls {

struct Map {
    QHash<quint64, int> number; // desktop identifier -> desktop number, from 1 over every display
    QSet<quint64> showing; // the desktops in view
};

QString available(Desktops* d);
std::optional<Map> map(Desktops* d);
QList<quint64> desktops(Desktops* d, quint32 window);
// The elements of the wanted windows of one process; probing by token stops at the budget
// (checked every 20 identifiers) or once every wanted window is found.
QHash<quint32, AxElement> windows(Desktops* d, Accessibility& ax, Scheduler& clock, qint32 pid,
    const QSet<quint32>& wanted, double seconds);
// The 20-byte token of element identifier id of a process.
QByteArray token(qint32 pid, quint64 id);
void bringForward(Desktops* d, qint32 pid, quint32 window);

} // namespace DesktopCalls

// The scan of windows on desktops not in view; at most one at a time, on a background queue.
class OtherDesktops {
public:
    OtherDesktops(Desktops* desktops, Accessibility& ax, Workspace& workspace, Scheduler& scheduler);

    const QList<WinItemRef>& found() const { return m_found; }
    bool busy() const { return m_busy; }
    // Starts a scan unless one runs (then then is dropped); then runs on the main queue after
    // found() was replaced.
    void refresh(std::function<void()> then = {});
    // Runs on the calling thread.
    QList<WinItemRef> scan(const QList<AppRef>& apps);
    void setForReport(const QList<WinItemRef>& items) { m_found = items; }

private:
    Desktops* m_desktops;
    Accessibility& m_ax;
    Workspace& m_workspace;
    Scheduler& m_scheduler;
    std::shared_ptr<WorkQueue> m_queue;
    QList<WinItemRef> m_found;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~OtherDesktops() { *m_alive = false; }
};

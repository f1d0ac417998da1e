/*
 * Finds application windows on desktops that are not in view and turns them into switcher items.
 * The free functions cope with a null port and use a call only where the port reports it as
 * available. A refresh picks the applications on the calling thread, scans them on a serial queue
 * and posts the result back, where it replaces the stored list. The scan first narrows the
 * system's window list by size, layer and desktop, and only then looks up accessibility elements,
 * since that step may have to probe many identifiers.
 */
#include "main/switch/other_desktops.h"
#include "platform/port/ax_names.h"

#include "main/core/ax.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QtEndian>

namespace DesktopCalls {

QString available(Desktops* d)
{
    const Desktops::Calls c = d ? d->available() : Desktops::Calls {};
    auto yn = [](bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); };
    return QStringLiteral("connection: %1, window desktops: %2, desktop list: %3, window lookup: %4, "
                          "bring forward: %5")
        .arg(yn(c.connection), yn(c.windowDesktops), yn(c.desktopList), yn(c.windowLookup),
            yn(c.bringForward));
}

// The counter runs on from one display to the next and skips entries without an identifier:
// desktops 5 and 9 on one display and 12 on the next get the numbers 1, 2 and 3. No value means
// that the numbering is unknown, and scan() then finds nothing.
std::optional<Map> map(Desktops* d)
{
    if (!d) {
        return std::nullopt;
    }
    const Desktops::Calls c = d->available();
    if (!c.connection || !c.desktopList) {
        return std::nullopt;
    }
    const auto displays = d->displays();
    if (!displays) {
        return std::nullopt;
    }
    Map m;
    int counter = 0;
    for (const Desktops::Display& display : *displays) {
        if (display.current) {
            m.showing.insert(*display.current);
        }
        for (const auto& id : display.desktops) {
            if (id) {
                m.number.insert(*id, ++counter);
            }
        }
    }
    if (m.number.isEmpty()) {
        return std::nullopt;
    }
    return m;
}

// An empty list can mean that the desktops are unknown; scan() leaves such a window out, as it has
// no number to show for it.
QList<quint64> desktops(Desktops* d, quint32 window)
{
    if (!d) {
        return {};
    }
    const Desktops::Calls c = d->available();
    if (!c.connection || !c.windowDesktops) {
        return {};
    }
    return d->desktopsOf(window);
}

// Bytes 0 to 3 hold the process, 8 to 11 fixed values and 12 to 19 the identifier, both numbers
// little-endian whatever the machine; bytes 4 to 7 stay zero from the fill.
QByteArray token(qint32 pid, quint64 id)
{
    QByteArray t(20, '\0');
    qToLittleEndian<qint32>(pid, t.data());
    t[8] = char(0x6F);
    t[9] = char(0x63);
    t[10] = char(0x6F);
    t[11] = char(0x63);
    qToLittleEndian<quint64>(id, t.data() + 12);
    return t;
}

// A direct lookup asks once for each wanted number and ignores the time budget. Otherwise
// identifiers are tried upwards from 0. Either way windows may be missing from the result, so
// callers must go by the keys it holds.
QHash<quint32, AxElement> windows(
    Desktops* d, Accessibility& ax, Scheduler& clock, qint32 pid, const QSet<quint32>& wanted, double seconds)
{
    QHash<quint32, AxElement> out;
    if (!d || wanted.isEmpty() || !d->available().windowLookup) {
        return out;
    }
    if (d->lookupIsDirect()) {
        for (quint32 w : wanted) {
            if (auto el = d->directElement(pid, w)) {
                out.insert(w, *el);
            }
        }
        return out;
    }
    const double deadline = clock.now() + seconds;
    for (quint64 id = 0; id < 1000; ++id) {
        if (auto el = d->elementForToken(token(pid, id))) {
            quint32 number = 0;
            // The number is compared before the role is read, so the extra accessibility call is
            // spent only on elements that belong to a wanted window. The first element with the
            // window role wins for each number.
            if (ax.windowNumber(*el, &number) == AxError::Success && wanted.contains(number)
                && !out.contains(number)) {
                const auto role = axCopy(*el, AxName::role);
                if (role && role->toText() == AxName::windowRole) {
                    out.insert(number, *el);
                    if (out.size() == wanted.size()) {
                        return out;
                    }
                }
            }
        }
        // The clock is first read after identifier 19, then after 39, 59 and so on, so even a
        // budget of zero tries 20 identifiers.
        if (id % 20 == 19 && clock.now() > deadline) {
            return out;
        }
    }
    return out;
}

void bringForward(Desktops* d, qint32 pid, quint32 window)
{
    if (d && d->available().bringForward) {
        d->bringForward(pid, window);
    }
}

} // namespace DesktopCalls

OtherDesktops::OtherDesktops(
    Desktops* desktops, Accessibility& ax, Workspace& workspace, Scheduler& scheduler)
    : m_desktops(desktops)
    , m_ax(ax)
    , m_workspace(workspace)
    , m_scheduler(scheduler)
    , m_queue(scheduler.serialQueue(
          QStringLiteral("malvory.switcher.desktops"), Scheduler::Priority::UserInitiated))
{
}

void OtherDesktops::refresh(std::function<void()> then)
{
    if (m_busy) {
        return;
    }
    // Set before the work is queued and cleared only in the posted step, so the flag covers the
    // wait in the queue and the delivery as well as the scan itself.
    m_busy = true;
    QList<AppRef> apps;
    const qint32 own = m_workspace.ownPid();
    for (const AppRef& app : m_workspace.runningApplications()) {
        if (app->activationPolicy() == ActivationPolicy::Regular && app->processIdentifier() != own) {
            apps.append(app);
        }
    }
    std::weak_ptr<bool> alive = m_alive;
    m_queue->async([this, alive, apps, then = std::move(then)] {
        QList<WinItemRef> items = scan(apps);
        m_scheduler.post([this, alive, items = std::move(items), then] {
            // The weak pointer expires when this object goes and takes m_alive with it; the result
            // is then dropped before a member is touched.
            if (alive.expired()) {
                return;
            }
            m_found = items;
            // Cleared before the callback, so that the callback may itself start the next refresh.
            m_busy = false;
            if (then) {
                then();
            }
        });
    });
}

QList<WinItemRef> OtherDesktops::scan(const QList<AppRef>& apps)
{
    QList<WinItemRef> out;
    const auto m = DesktopCalls::map(m_desktops);
    // With fewer than two desktops no window can be elsewhere. A null port also ends here, because
    // map() gives no value for it, and so m_desktops can be used below.
    if (!m || m->number.size() < 2) {
        return out;
    }
    QHash<qint32, AppRef> byPid;
    for (const AppRef& app : apps) {
        if (!byPid.contains(app->processIdentifier())) {
            byPid.insert(app->processIdentifier(), app);
        }
    }
    QHash<qint32, QHash<quint32, int>> recorded;
    QList<qint32> pidOrder;
    for (const ListedWindow& w : m_desktops->windowList(false)) {
        if (w.layer != 0 || w.onScreen || !byPid.contains(w.pid) || w.number == 0) {
            continue;
        }
        if (w.bounds.width() < 80 || w.bounds.height() < 60) {
            continue;
        }
        const QList<quint64> ds = DesktopCalls::desktops(m_desktops, w.number);
        if (ds.isEmpty()) {
            continue;
        }
        bool inView = false;
        for (quint64 id : ds) {
            inView = inView || m->showing.contains(id);
        }
        // One desktop in view is enough to leave a window out; otherwise its first desktop gives
        // the number. With desktops 5, 9 and 12 numbered 1 to 3 and 5 in view, a window on 9 and
        // 12 gets 2, and one on 5 and 9 is skipped.
        if (inView || !m->number.contains(ds.first())) {
            continue;
        }
        // A QHash has no dependable order, so this list keeps the processes in the order in which
        // the window list first names them.
        if (!recorded.contains(w.pid)) {
            pidOrder.append(w.pid);
        }
        recorded[w.pid].insert(w.number, m->number.value(ds.first()));
    }
    for (qint32 pid : pidOrder) {
        const QHash<quint32, int>& wanted = recorded.value(pid);
        QSet<quint32> numbers;
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            numbers.insert(it.key());
        }
        // The budget of 0.3 s holds for each process, so ten slow ones can add up to about 3 s.
        const auto found = DesktopCalls::windows(m_desktops, m_ax, m_scheduler, pid, numbers, 0.3);
        const AppRef app = byPid.value(pid);
        for (auto it = found.begin(); it != found.end(); ++it) {
            const auto facts = WinFacts::read(it.value());
            // Minimized and non-standard windows can get through the filters above, which do not
            // look at these facts.
            if (!facts || facts->subrole != AxName::standardWindow || facts->minimized) {
                continue;
            }
            QString title = facts->title;
            if (title.isEmpty()) {
                title = app->localizedName().value_or(QString());
            }
            if (title.isEmpty()) {
                title = QStringLiteral("Window");
            }
            auto item = std::make_shared<WinItem>(it.value(), app, title, false);
            item->frame = facts->frame;
            item->fullScreen = facts->fullScreen;
            item->otherDesktop = true;
            item->desktop = wanted.value(it.key());
            out.append(item);
        }
    }
    return out;
}

/*
 * Puts other applications' windows into zones and remembers where a maximised one stood before. A
 * hot key posts to the scheduler, passes its setting, finds the focused window and reaches snap(),
 * which records or forgets the old frame, places the window and may offer the opposite half a
 * moment later. offerWindows() then keeps the targets, zone and screen that assistPick() reads
 * when an item is chosen. Remembered frames are shared by snap(), restore() and isMaximisedHere(),
 * and are dropped when their application ends. Deferred callbacks hold a QPointer, because the
 * snapper may be gone when they run.
 */
#include "main/snap/snapper.h"
#include "main/core/shared_instance.h"

#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/core/window_actions.h"
#include "main/snap/snap_assist.h"
#include "main/snap/snap_layout_picker.h"
#include "main/snap/snap_preview.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Texts of other programs go into a menu as plain text: no mnemonics, no shortcut column.
QString menuText(QString text)
{
    // A single ampersand would mark a mnemonic and a tab would start the shortcut column: "R&D"
    // has to be passed as "R&&D" to show as written.
    return text.replace(u'&', QStringLiteral("&&")).replace(u'\t', u' ');
}

struct HotKeyRow {
    int id;
    quint16 keyCode;
};

// The ids are the actions of hotKey(): Left, Right, Up, Down.
constexpr HotKeyRow hotKeyTable[] = { { 1, Key::left }, { 2, Key::right }, { 3, Key::up }, { 4, Key::down } };

} // namespace

SnapPorts SnapPorts::of(const Platform& p)
{
    // Filled by position, so the order has to match the fields of SnapPorts.
    return { p.accessibility, p.workspace, p.screens, p.hotKeys, p.scheduler, p.eventTap };
}

Snapper& Snapper::shared()
{
    return SharedInstance<Snapper>::get("Snapper");
}

Snapper::Snapper(SnapPorts ports)
    : m_ports(ports)
{
}

Snapper::~Snapper()
{
    // The menu has no parent to delete it. The QPointer is null once the menu has deleted itself,
    // so it is not deleted twice.
    if (m_assistMenu) {
        delete m_assistMenu.data();
    }
    if (!hasPlatform()) {
        return;
    }
    // The stored tap is compared before it is used: if the platform now has another one, the old
    // pointer is not followed.
    if (m_tap && m_tap == platform().eventTap) {
        m_tap->removePointerObserver(m_pointerObserver);
    }
    // A snapper made for a test goes before the desktop it ran on; the shared one at the
    // application's tear-down, while the ports still live.
    if (m_ports.hotKeys) {
        for (HotKeyId id : std::as_const(m_hotKeys)) {
            if (id != 0) {
                m_ports.hotKeys->unregisterHotKey(id);
            }
        }
    }
    if (m_watchedWorkspace && m_watchedWorkspace == m_ports.workspace) {
        m_watchedWorkspace->removeObserver(m_terminationObserver);
    }
}

WindowActions& Snapper::actions()
{
    // Accessibility and the scheduler are dereferenced here, so both must exist by the first call;
    // the workspace is handed on as a pointer.
    if (!m_actions) {
        m_actions = std::make_unique<WindowActions>(
            *m_ports.accessibility, m_ports.workspace, *m_ports.scheduler, nullptr, nullptr);
    }
    return *m_actions;
}

QList<SnapScreen> Snapper::screens() const
{
    QList<SnapScreen> list;
    if (!m_ports.screens) {
        return list;
    }
    const QList<ScreenInfo> infos = m_ports.screens->screens();
    for (qsizetype i = 0; i < infos.size(); ++i) {
        // Read afresh on each call, so changes to the screens or to allMonitors count at once.
        // Element 0 has a bar whatever the setting says.
        list.append(SnapScreen { infos[i].frame, infos[i].visibleFrame, i == 0 || Settings::allMonitors() });
    }
    return list;
}

int Snapper::screenIndex(const std::optional<Rect>& of) const
{
    return of ? SnapGeometry::screenIndex(*of, screens()) : 0;
}

Rect Snapper::usable(int on) const
{
    const QList<SnapScreen> list = screens();
    if (list.isEmpty()) {
        return Rect();
    }
    // An index kept from before a screen was unplugged still lands on a real one: with two screens
    // 5 becomes 1 and -1 becomes 0. The empty list has to be handled first, as clamp needs a lower
    // bound no greater than the upper.
    const int i = std::clamp(on, 0, int(list.size()) - 1);
    const SnapBar bar { barHeight(), Settings::barTop(), Settings::autoHide() };
    // The main screen's height is passed whichever screen is asked for, because the conversion to
    // Accessibility coordinates is measured from it.
    return SnapGeometry::usable(list[i], list[0].frame.height(), bar);
}

Rect Snapper::rect(SnapZone zone, int on) const
{
    return SnapGeometry::rect(zone, usable(on));
}

Rect Snapper::toCocoa(const Rect& r) const
{
    return toInterfaceRect(r);
}

std::optional<SnapHit> Snapper::hit(Point at) const
{
    return SnapGeometry::hit(at, screens(), barHeight());
}

void Snapper::place(const AxElement& el, const Rect& r)
{
    actions().moveAndSize(el, r);
}

std::optional<AxElement> Snapper::focusedWindow() const
{
    Workspace* workspace = m_ports.workspace;
    const AppRef app = workspace ? workspace->frontmostApplication() : nullptr;
    // With this program in front there is no window to act on, so the arrow keys leave its own
    // windows alone.
    if (!app || app->processIdentifier() == workspace->ownPid()) {
        return std::nullopt;
    }
    const AxElement appElement = m_ports.accessibility->applicationElement(app->processIdentifier());
    return Ax::focusedWindow(*m_ports.accessibility, appElement);
}

bool Snapper::isMaximised(const Rect& frame) const
{
    const Rect u = usable(SnapGeometry::screenIndex(frame, screens()));
    // Position and size are compared separately, each with its own 8 points: a window 8 off in all
    // four values still counts, one 9 off in a single value does not.
    return std::abs(frame.minX() - u.minX()) <= 8 && std::abs(frame.minY() - u.minY()) <= 8
        && std::abs(frame.width() - u.width()) <= 8 && std::abs(frame.height() - u.height()) <= 8;
}

// The pointer leads into m_preMaximise and is good only until that hash changes. The window number
// is handed back even when no entry matches, which restore() uses to drop a stale one.
const Snapper::Remembered* Snapper::remembered(const AxElement& el, quint32* number) const
{
    if (m_ports.accessibility->windowNumber(el, number) != AxError::Success) {
        return nullptr;
    }
    const auto it = m_preMaximise.constFind(*number);
    return it != m_preMaximise.constEnd() && it->el == el ? &*it : nullptr;
}

bool Snapper::canRestore(const AxElement& el) const
{
    quint32 number = 0;
    return remembered(el, &number) != nullptr;
}

void Snapper::restore(const AxElement& el)
{
    quint32 number = 0;
    const Remembered* entry = remembered(el, &number);
    if (!entry) {
        // An entry under this number that belongs to another element is of a window that is gone.
        m_preMaximise.remove(number);
        return;
    }
    // Copied before the removal, which ends the life of the entry it is read from. The entry is
    // used up by this, so a second restore() finds nothing and leaves the window alone.
    const Rect frame = entry->frame;
    m_preMaximise.remove(number);
    place(el, frame);
    if (bar) {
        bar->refreshSoon();
    }
}

bool Snapper::isMaximisedHere(const AxElement& el, const Rect& frame) const
{
    quint32 number = 0;
    const Remembered* entry = remembered(el, &number);
    if (!entry) {
        return false;
    }
    // The largest character cell a terminal is likely to size by, and the slack of a frame's edges.
    constexpr double sizeStep = 48, slack = 8;
    const Rect& set = entry->set;
    // Lopsided on purpose of the size step: for a set width of 1920, anything above 1872 and up to
    // 1928 fits. Falling short is tolerated much further than growing beyond.
    const auto fits
        = [](double got, double wanted) { return got <= wanted + slack && got > wanted - sizeStep; };
    return std::abs(frame.minX() - set.minX()) <= slack && std::abs(frame.minY() - set.minY()) <= slack
        && fits(frame.width(), set.width()) && fits(frame.height(), set.height());
}

void Snapper::remember(quint32 number, const AxElement& el, const Rect& frame, const Rect& set)
{
    // Replaces whatever was kept under this number, including the entry of a window that is gone.
    m_preMaximise.insert(number, Remembered { el, frame, set });
    // Windows of an application that ended are gone, and their numbers free for others.
    Workspace* workspace = m_ports.workspace;
    // The observer is added with the first remembered frame and not again for the same workspace;
    // the destructor removes it.
    if (workspace && workspace != m_watchedWorkspace) {
        m_watchedWorkspace = workspace;
        QPointer<Snapper> self(this);
        m_terminationObserver
            = workspace->observe(WorkspaceEvent::DidTerminateApplication, [self](const AppRef& app) {
                  if (self && app) {
                      self->forgetApplication(app->processIdentifier());
                  }
              });
    }
}

void Snapper::forgetApplication(qint32 pid)
{
    // Matched by the process of the kept element, since the window numbers alone do not tell whose
    // they were.
    m_preMaximise.removeIf([pid](const auto& entry) { return entry.value().el.pid == pid; });
}

void Snapper::snap(const AxElement& el, SnapZone zone, bool offerOtherHalf, std::optional<int> on)
{
    const QList<SnapScreen> list = screens();
    // Without a screen there is nowhere to put the window: it stays where it is.
    if (list.isEmpty()) {
        return;
    }
    // Read before place() moves the window: afterwards it would be the zone's frame, and restoring
    // would do nothing useful.
    const std::optional<Rect> frame = axFrame(el);
    // A given screen wins, then the one the window is on; a window whose frame cannot be read goes
    // to the main screen.
    const int index = on ? *on : (frame ? SnapGeometry::screenIndex(*frame, list) : 0);

    quint32 number = 0;
    // A window without a number is still snapped, but nothing can be remembered for it. Example:
    // an 800 by 600 window made full keeps that frame; full again leaves the entry as it is; a
    // snap to the left then forgets it.
    if (m_ports.accessibility->windowNumber(el, &number) == AxError::Success) {
        if (zone == SnapZone::full) {
            // Maximised again from where this program maximised it: the frame from before stays.
            if (frame && !isMaximised(*frame) && !isMaximisedHere(el, *frame)) {
                remember(number, el, *frame, rect(zone, index));
            }
        } else {
            m_preMaximise.remove(number);
        }
    }

    place(el, rect(zone, index));

    const std::optional<SnapZone> other = opposite(zone);
    // opposite() answers for the left and right halves alone, so other zones offer no menu even
    // when the caller asks for one. The setting is read now, not when the delay ends.
    if (offerOtherHalf && other && Settings::snapAssist()) {
        QPointer<Snapper> self(this);
        m_ports.scheduler->after(
            0.25,
            [self, zone = *other, index, el] {
                if (self) {
                    self->offerWindows(zone, index, el);
                }
            },
            TimerMode::Common);
    }
    if (bar) {
        bar->refreshSoon();
    }
}

void Snapper::offerWindows(SnapZone zone, int on, const AxElement& excluding)
{
    if (!bar) {
        return;
    }
    const QList<SnapScreen> list = screens();
    if (list.isEmpty()) {
        return;
    }
    const std::optional<SnapAssistPlan> plan
        = SnapAssistPlan::make(bar->listWindows(), zone, on, excluding, list);
    if (!plan) {
        return;
    }
    // Filled from the same entries and in the same order as the menu below, so an item's tag is
    // its index here.
    m_assistTargets.clear();
    for (const SnapAssistPlan::Entry& entry : plan->entries) {
        m_assistTargets.append(entry.el);
    }
    m_assistZone = zone;
    m_assistScreen = on;

    // One menu at a time: the older one closes and deletes itself through its own aboutToHide.
    if (m_assistMenu) {
        m_assistMenu->close();
    }
    auto* menu = new QMenu;
    // Hidden before its pick runs; deleted after it.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The heading is disabled and takes no tag, and neither do separators: tag 0 is the first
    // window.
    menu->addAction(plan->heading)->setEnabled(false);
    for (qsizetype i = 0; i < plan->entries.size(); ++i) {
        const SnapAssistPlan::Entry& entry = plan->entries[i];
        if (entry.separatorBefore) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(menuText(entry.title));
        if (!entry.icon.isNull()) {
            action->setIcon(QPixmap::fromImage(entry.icon));
        }
        const int tag = int(i);
        connect(action, &QAction::triggered, this, [this, tag] { assistPick(tag); });
    }
    // Clears itself when the menu is deleted, so assistMenu() then returns null.
    m_assistMenu = menu;

    Workspace* workspace = m_ports.workspace;
    if (const AppRef self = workspace ? workspace->applicationWithPid(workspace->ownPid()) : nullptr) {
        self->activate();
    }
    // Back to interface coordinates, where y grows upwards. For a zone from 960 to 1920 across and
    // 0 to 1040 up, the centre is (1440, 520) and the menu's corner (1320, 620).
    const Rect c = toCocoa(rect(zone, on));
    TrackingHold::forMenu(menu);
    // The menu's top-left corner, given in interface coordinates.
    menu->popup(toQtPoint(Point { c.midX() - 120, c.midY() + 100 }));
    // Offered unasked, the menu leaves the pointer to the user: a press elsewhere (on the window
    // just snapped, to drag it on) reaches what it was aimed at and closes the menu (handle()),
    // where a menu's hold on the pointer would take the press and the drag with it.
    if (QWindow* window = menu->windowHandle()) {
        window->setMouseGrabEnabled(false);
    }
}

QMenu* Snapper::assistMenu() const
{
    return m_assistMenu.data();
}

void Snapper::assistPick(int tag)
{
    // A tag is an index into the latest offer, so one outside that list is ignored.
    if (tag < 0 || tag >= m_assistTargets.size()) {
        return;
    }
    const AxElement w = m_assistTargets[tag];
    // The rectangle is worked out again at the pick, so a bar or screen changed while the menu was
    // open is taken into account.
    place(w, rect(m_assistZone, m_assistScreen));
    actions().raise(w);
    if (bar) {
        bar->refreshSoon();
    }
}

void Snapper::installHotKeys()
{
    // Registered whether or not snapping is on; hotKey() reads the setting at each press, so
    // switching it needs no new registration.
    registerArrows(hotKeyModifiers, &Snapper::hotKey);
}

void Snapper::installWinArrows()
{
    registerArrows(Modifier::control, &Snapper::winArrow);
}

void Snapper::registerArrows(quint64 modifiers, void (Snapper::*action)(int))
{
    // Without hot keys on this system, the rest of the snapper still works.
    if (!m_ports.hotKeys) {
        return;
    }
    for (const HotKeyRow& row : hotKeyTable) {
        QPointer<Snapper> self(this);
        const int id = row.id;
        // Pressed keys are answered on the main queue, never inside the system's key handling.
        Scheduler* scheduler = m_ports.scheduler;
        // The ids are kept for the destructor to unregister. The scheduler is captured by itself,
        // so the callback need not go through the snapper, whose existence is checked only once
        // the posted call runs.
        m_hotKeys.append(
            m_ports.hotKeys->registerHotKey(row.keyCode, modifiers, [self, id, action, scheduler] {
                scheduler->post([self, id, action] {
                    if (self) {
                        (self->*action)(id);
                    }
                });
            }));
    }
}

void Snapper::hotKey(int id)
{
    if (Settings::snapping()) {
        arrowAction(id);
    }
}

void Snapper::winArrow(int id)
{
    if (Settings::winShortcuts()) {
        arrowAction(id);
    }
}

void Snapper::arrowAction(int id)
{
    // Looked up when the posted call runs, so it is the window focused then that moves.
    const std::optional<AxElement> focused = focusedWindow();
    if (!focused) {
        return;
    }
    switch (id) {
    case 1:
        snap(*focused, SnapZone::left, true);
        break;
    case 2:
        snap(*focused, SnapZone::right, true);
        break;
    case 3:
        snap(*focused, SnapZone::full, false);
        break;
    case 4:
        // Does not go through snap(), so the frame remembered from before maximising survives and
        // can still be restored later.
        actions().minimise(*focused);
        if (bar) {
            bar->refreshSoon();
        }
        break;
    default:
        break;
    }
}

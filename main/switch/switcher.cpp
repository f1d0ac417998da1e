/*
 * Drives a keyboard and mouse window switcher: step() opens it and then moves the selection, and
 * commit() or cancel() ends it. build() reads the rows from the model, cuts them to what the
 * screen can hold and fills the panel, if there is one. One index, m_index, runs over the windows
 * first and the launchable applications after them, and highlight() carries it to the panel and
 * the peek. m_isOpen says that input is taken; m_visible can follow a moment later. Timers,
 * observers and image requests may answer late, so callbacks that use the switcher hold a weak
 * pointer to m_alive and check it first.
 */
#include "main/switch/switcher.h"
#include "main/core/shared_instance.h"

#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/settings.h"
#include "main/core/window_actions.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher_prefs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/ax_names.h"
#include "platform/port/event_tap.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"
#include "platform/port/workspace.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Seconds from the switcher's start (the last step of the shell's) to its preparing.
constexpr double prepareDelay = 0.5;
} // namespace

// Copies only the platform's ports. The callbacks mouseLocation, snap and refreshSoon are not
// filled here, which is why the code below tests each of them before calling it.
SwitcherDeps SwitcherDeps::of(const Platform& p)
{
    SwitcherDeps d;
    d.workspace = p.workspace;
    d.accessibility = p.accessibility;
    d.screens = p.screens;
    d.desktops = p.desktops;
    d.capture = p.windowCapture;
    d.tap = p.eventTap;
    d.scheduler = p.scheduler;
    d.catalogue = p.appCatalogue;
    d.files = p.fileActions;
    return d;
}

Switcher& Switcher::shared()
{
    return SharedInstance<Switcher>::get("Switcher");
}

void Switcher::detach()
{
    *m_alive = false;
    m_detached = true;
    if (m_panel) {
        m_panel->hide();
    }
}

// The accessibility and scheduler ports must be set, as they are dereferenced here whatever else
// is given. Helpers passed in through the deps stay their owner's; missing ones are made and owned
// here.
Switcher::Switcher(SwitcherDeps deps)
    : m_deps(std::move(deps))
{
    if (!m_deps.otherDesktops) {
        m_ownDesktops = std::make_unique<OtherDesktops>(
            m_deps.desktops, *m_deps.accessibility, *m_deps.workspace, *m_deps.scheduler);
        // Written back into m_deps so that the rest of the code uses one pointer, whoever owns the
        // helper. This has to come before the panel is made, since the panel is built from m_deps.
        m_deps.otherDesktops = m_ownDesktops.get();
    }
    if (!m_deps.thumbs) {
        m_ownThumbs = std::make_unique<SwitchThumbs>(m_deps.capture, *m_deps.scheduler);
        m_deps.thumbs = m_ownThumbs.get();
    }
    m_actions = std::make_unique<WindowActions>(
        *m_deps.accessibility, m_deps.workspace, *m_deps.scheduler, nullptr, m_deps.desktops);
    // Without makePanel the switcher runs as logic only: m_panel stays null, and the selection,
    // search and commit still work on the list.
    if (m_deps.makePanel) {
        m_panel = std::make_unique<SwitcherPanel>(m_deps);
        wirePanel();
    }
}

Switcher::~Switcher()
{
    *m_alive = false;
    // A detached switcher calls none of its ports here; the cancelling and unregistering below is
    // for one still in place.
    if (m_detached) {
        return;
    }
    if (m_watch) {
        m_deps.scheduler->cancel(*m_watch);
    }
    // An id of 0 means that no pointer observer was ever registered.
    if (m_clickWatch) {
        m_deps.tap->removePointerObserver(m_clickWatch);
    }
    for (ObserverId id : m_observers) {
        m_deps.workspace->removeObserver(id);
    }
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
    }
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
    }
}

QWidget* Switcher::panel() const
{
    return m_panel ? m_panel->widget() : nullptr;
}

QList<SwitchTile*> Switcher::tiles() const
{
    return m_panel ? m_panel->tiles() : QList<SwitchTile*>();
}

// --- Use stamps

void Switcher::start()
{
    if (m_started) {
        return;
    }
    // Set before the observers are added, so a second call cannot register them twice.
    m_started = true;
    std::weak_ptr<bool> alive = m_alive;
    m_observers.append(
        m_deps.workspace->observe(WorkspaceEvent::DidActivateApplication, [this, alive](const AppRef&) {
            if (!alive.expired()) {
                noteFront();
            }
        }));
    // A scan of the other desktops is asked for only while the switcher is enabled and set to list
    // every desktop; both settings are read at each event, so a change applies without a restart.
    auto scanIfWanted = [this, alive](const AppRef&) {
        if (!alive.expired() && Settings::altTab() && SwitcherPrefs::desktops() == Choice::Desktops::every) {
            m_deps.otherDesktops->refresh();
        }
    };
    for (WorkspaceEvent e : { WorkspaceEvent::ActiveSpaceDidChange, WorkspaceEvent::DidLaunchApplication,
             WorkspaceEvent::DidTerminateApplication }) {
        m_observers.append(m_deps.workspace->observe(e, scanIfWanted));
    }
    // A report of window changes includes every change of focus: each notes the front window, and
    // an idle desktop costs no look. Where the desktop reports nothing, a look every second.
    auto noteIfAlive = [this, alive] {
        if (!alive.expired()) {
            noteFront();
        }
    };
    if (const auto id
        = m_deps.workspace->observeWindowChanges([noteIfAlive](const QList<qint32>&) { noteIfAlive(); })) {
        m_observers.append(*id);
    } else {
        m_watch = m_deps.scheduler->every(1.0, 0.1, noteIfAlive);
    }
    // Neither source reports what is already true at the start, so the window in front now is
    // noted by hand and the first scan is asked for directly. The scan ignores its application
    // argument, hence the null.
    noteFront();
    scanIfWanted(nullptr);
    // After the bar's first frame, before a user is likely to reach for Alt+Tab.
    m_deps.scheduler->after(prepareDelay, [this, alive] {
        if (!alive.expired()) {
            prepare();
        }
    });
}

// Goes through an opening with the first slot's scope, but draws off screen and then clears the
// list again. It must not run while the switcher is open, because it works on the same m_list and
// panel.
void Switcher::prepare()
{
    if (m_prepared || !m_panel || m_isOpen || !Settings::altTab()) {
        return;
    }
    // Set before the list is read, so an empty desktop counts as prepared too. The early return
    // above leaves it unset.
    m_prepared = true;
    const AppRef front = m_deps.workspace->frontmostApplication();
    m_list.open(SwitcherPrefs::scope(0), front ? front->processIdentifier() : 0);
    const QList<Row> all = m_list.gather();
    if (m_list.take(all)) {
        const int style = int(SwitcherPrefs::style());
        const auto screen = m_list.screenInUse();
        // With no screen to ask, a fixed area stands in so that the fit still has a size to work
        // with.
        const Rect vf = screen ? screen->visibleFrame : Rect(0, 0, 1440, 875);
        const PanelFit fit = fitPanel(
            style, int(SwitcherPrefs::size()), vf.size, int(all.size() + m_list.launch().size()), false);
        m_list.cut(all, fit.cap());
        m_panel->fill(m_list, style, fit, vf);
        m_panel->drawOffScreen();
        m_panel->readyBackingStore();
        m_panel->forgetTiles();
    }
    m_list.clear();
    // The pointer position kept by this rehearsal must not pass for that of the first real
    // opening.
    m_list.forgetPointer();
    if (m_deps.tap) {
        m_deps.tap->readyToTakeKeyboard();
    }
}

// Records the focused window of the front application in the list's order of use. Any step that
// fails, from no application to a window number of 0, leaves the order as it was.
void Switcher::noteFront()
{
    // While the switcher is open the order of use is left alone, so windows do not change places
    // under the user's selection.
    if (!Settings::altTab() || m_isOpen) {
        return;
    }
    const AppRef front = m_deps.workspace->frontmostApplication();
    // The shell's own windows coming to the front do not count as use.
    if (!front || front->processIdentifier() == m_deps.workspace->ownPid()) {
        return;
    }
    const AxElement appEl = m_deps.accessibility->applicationElement(front->processIdentifier());
    // Bounds the wait on an application that does not answer, since this runs on the main thread
    // at each focus change.
    m_deps.accessibility->setMessagingTimeout(appEl, 0.25);
    const auto win = axElement(axCopy(appEl, AxName::focusedWindow));
    if (!win) {
        return;
    }
    quint32 wid = 0;
    if (m_deps.accessibility->windowNumber(*win, &wid) != AxError::Success || wid == 0) {
        return;
    }
    m_list.noteFront(wid);
}

bool Switcher::leftToFrontApp()
{
    return shared().leftToFront();
}

// True when the front application is on the user's list of those that keep the keys for
// themselves. No front application, or one without a bundle identifier, gives false.
bool Switcher::leftToFront() const
{
    const AppRef front = m_deps.workspace->frontmostApplication();
    if (!front) {
        return false;
    }
    const auto id = front->bundleIdentifier();
    return id && SwitcherPrefs::passApps().contains(*id);
}

std::optional<int> Switcher::slotForKey(quint16 keyCode) const
{
    return SwitcherPrefs::slot(keyCode);
}

// Two slots may share a key; it is listed once, at the place of the first enabled slot that has
// it.
QList<quint16> Switcher::slotKeys() const
{
    QList<quint16> keys;
    for (int slot = 0; slot < 3; ++slot) {
        if (SwitcherPrefs::slotOn(slot) && !keys.contains(SwitcherPrefs::code(slot))) {
            keys.append(SwitcherPrefs::code(slot));
        }
    }
    return keys;
}

// --- The panel

void Switcher::build()
{
    const QList<Row> all = m_list.gather();
    // A new number makes the image requests of earlier builds out of date: their check compares
    // the number they captured with m_token.
    const int token = ++m_token;
    if (m_panel) {
        m_panel->forgetTiles();
    }
    if (!m_list.take(all)) {
        cancel();
        return;
    }
    const int style = int(SwitcherPrefs::style());
    const auto screen = m_list.screenInUse();
    const Rect vf = screen ? screen->visibleFrame : Rect(0, 0, 1440, 875);
    // The fit is worked out from the full count, launchable applications included, and only then
    // is the list cut to its capacity. m_fit is kept because move() needs the tiles per row.
    m_fit = fitPanel(style, int(SwitcherPrefs::size()), vf.size, int(all.size() + m_list.launch().size()),
        m_list.searching());
    m_list.cut(all, m_fit.cap());
    if (!m_panel) {
        return;
    }
    m_panel->fill(m_list, style, m_fit, vf);
    // During the opening pause the panel is filled but stays hidden; the show timer or
    // panelNotShownYet() brings it up.
    if (m_visible) {
        showPanel();
    }
    std::weak_ptr<bool> alive = m_alive;
    m_panel->fillImages(
        m_list, style, m_fit, [this, alive, token] { return !alive.expired() && m_token == token; });
}

// What the mouse does to a tile.
void Switcher::wirePanel()
{
    std::weak_ptr<bool> alive = m_alive;
    m_panel->onPick = [this, alive](int j) {
        if (!alive.expired()) {
            // commit() and act() work on m_index, so a click selects its tile first.
            m_index = j;
            commit();
        }
    };
    m_panel->onClose = [this, alive](int j) {
        if (!alive.expired()) {
            m_index = j;
            act(Act::close);
        }
    };
    m_panel->onDragOver = [this, alive](int j) {
        if (!alive.expired()) {
            m_index = j;
            highlight();
        }
    };
    m_panel->onDrop
        = [this, alive](const QStringList& files, int j) { return !alive.expired() && drop(files, j); };
    m_panel->onEnter = [this, alive](int j) {
        if (alive.expired() || !SwitcherPrefs::hover() || !m_deps.mouseLocation) {
            return;
        }
        const Point now = m_deps.mouseLocation();
        // A tile that appears under a resting pointer must not take the selection, so the pointer
        // has to travel 4 units, across and down added together. Opened at (100, 100), a pointer
        // at (102, 101) has gone 3 and is ignored; at (102, 102) it has gone 4 and selects.
        if (std::abs(now.x - m_mouseAtOpen.x) + std::abs(now.y - m_mouseAtOpen.y) >= 4) {
            m_index = j;
            highlight();
        }
    };
}

void Switcher::showPanel()
{
    if (m_panel) {
        m_panel->show();
    }
}

// Ends the opening pause: the show timer is dropped and a panel still hidden is shown at once.
// Returns true only if this call made it visible. Actions call it so that the user sees what they
// act on.
bool Switcher::panelNotShownYet()
{
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
        m_showTimer.reset();
    }
    if (!m_visible) {
        m_visible = true;
        showPanel();
        highlight();
        return true;
    }
    return false;
}

void Switcher::highlight()
{
    if (m_panel) {
        m_panel->select(m_index);
    }
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
        m_peekTimer.reset();
    }
    // Only window tiles have a peek. On a launchable application, or while the panel is hidden,
    // the code falls through and an earlier peek is taken down.
    if (SwitcherPrefs::peek() && m_visible && m_index < m_list.items().size()
        && m_index < m_list.shown().size()) {
        std::weak_ptr<bool> alive = m_alive;
        m_peekTimer = m_deps.scheduler->after(0.18, [this, alive] {
            if (!alive.expired()) {
                // Cleared first, because the timer has fired and hidePeek() would otherwise cancel
                // an id that is spent.
                m_peekTimer.reset();
                showPeek();
            }
        });
        return;
    }
    hidePeek();
}

void Switcher::hidePeek()
{
    if (m_peekTimer) {
        m_deps.scheduler->cancel(*m_peekTimer);
        m_peekTimer.reset();
    }
    if (m_panel) {
        m_panel->hidePeek();
    }
}

void Switcher::showPeek()
{
    if (!m_isOpen || !m_visible || m_index >= m_list.items().size() || m_index >= m_list.shown().size()) {
        hidePeek();
        return;
    }
    const WinItemRef item = m_list.items()[m_index];
    const quint32 wid = m_list.shown()[m_index];
    // A minimized or hidden window has no place on the screen to peek at, and without a frame
    // there is nowhere to put the image.
    if (wid == 0 || item->minimized || (item->app && item->app->isHidden()) || !item->frame) {
        hidePeek();
        return;
    }
    const Rect frame = *item->frame;
    std::weak_ptr<bool> alive = m_alive;
    m_deps.thumbs->full(wid, [this, alive, wid, frame](const QImage& img) {
        // The image may come after the selection has moved or the switcher has closed, so it is
        // shown only if the tile selected now still has the window number asked for.
        if (alive.expired() || img.isNull() || !m_isOpen || !m_visible || m_index >= m_list.shown().size()
            || m_list.shown()[m_index] != wid || !m_panel) {
            return;
        }
        m_panel->peek(img, frame);
    });
}

QWidget* Switcher::peekPanel() const
{
    return m_panel ? m_panel->peekWidget() : nullptr;
}

// --- Interaction

// A click elsewhere closes the switcher; the tap sees every click, so those on the panel itself
// are left to its tiles.
void Switcher::watchClicks()
{
    // Registered once, at the first opening, and kept until destruction; while the switcher is
    // closed the observer returns at once.
    if (!m_deps.tap || m_clickWatch) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_clickWatch = m_deps.tap->observePointer([this, alive](const PointerEvent& p) {
        if (alive.expired() || !m_isOpen || p.kind != PointerEvent::Kind::Down || p.button > 1) {
            return;
        }
        const QPoint at(qRound(p.location.x), qRound(p.location.y));
        if (m_panel && m_panel->containsOnScreen(at)) {
            return;
        }
        cancel();
    });
}

// The first call opens the switcher and later ones move the selection by one, wrapping at both
// ends. The slot and stayOpen count only for the call that opens.
void Switcher::step(bool back, int slot, bool stayOpen)
{
    if (m_isOpen) {
        const int c = tileCount();
        if (c > 0) {
            // Adding c keeps the remainder from going negative: with 5 tiles, back from 0 gives (0
            // - 1 + 5) % 5 = 4.
            m_index = (m_index + (back ? -1 : 1) + c) % c;
            highlight();
        }
        return;
    }
    m_stay = stayOpen || SwitcherPrefs::stay();
    m_isOpen = true;
    m_visible = m_stay || !SwitcherPrefs::pause();
    const AppRef front = m_deps.workspace->frontmostApplication();
    m_list.open(SwitcherPrefs::scope(std::clamp(slot, 0, 2)), front ? front->processIdentifier() : 0);
    build();
    // build() may already have cancelled; cancelling again does no harm.
    if (!m_isOpen || tileCount() == 0) {
        cancel();
        return;
    }
    watchClicks();
    const int c = tileCount();
    if (c >= 2) {
        // Opening forward selects the second tile and opening backward the last: of 5 tiles, 1 or
        // 4. If there are only launchable applications, the first one is selected in either
        // direction.
        m_index = (back && !m_list.items().isEmpty()) ? c - 1 : (!m_list.items().isEmpty() ? 1 : 0);
    } else {
        m_index = 0;
    }
    m_mouseAtOpen = m_list.pointerAtOpen();
    // Later builds of this opening (a search, a window closed) read it again, as before.
    m_list.forgetPointer();
    std::weak_ptr<bool> alive = m_alive;
    if (!m_visible) {
        if (m_showTimer) {
            m_deps.scheduler->cancel(*m_showTimer);
        }
        // A commit or cancel within 0.15 seconds drops this timer, so a quick switch happens
        // without the panel flashing up.
        m_showTimer = m_deps.scheduler->after(0.15, [this, alive] {
            if (alive.expired()) {
                return;
            }
            m_showTimer.reset();
            if (m_isOpen && !m_visible) {
                m_visible = true;
                showPanel();
                highlight();
            }
        });
    } else {
        showPanel();
    }
    if (Settings::altTab() && SwitcherPrefs::desktops() == Choice::Desktops::every) {
        // The panel does not wait for this scan; afterScan() corrects the list if the result
        // differs.
        m_deps.otherDesktops->refresh([this, alive] {
            if (!alive.expired()) {
                afterScan();
            }
        });
    }
    highlight();
}

// Follows a window to its new row after a rebuild. If it is gone, m_index keeps its old value,
// which may now be past the end, so callers clamp it next.
void Switcher::reselect(const WinItemRef& item)
{
    if (const std::optional<int> row = m_list.rowOf(item)) {
        m_index = *row;
    }
}

// The list is read again once the scan is in: the panel is rebuilt unless its window numbers are
// exactly the ones shown, so a window closed meanwhile never stays as a tile that raises nothing
// and a window found late is never left out.
void Switcher::afterScan()
{
    if (!m_isOpen) {
        return;
    }
    QList<quint32> ids;
    for (const Row& r : m_list.gather()) {
        ids.append(r.wid);
    }
    if (ids == m_list.shown()) {
        return;
    }
    const WinItemRef selected = m_index < m_list.items().size() ? m_list.items()[m_index] : nullptr;
    build();
    // The rebuild closes the switcher if no rows are left.
    if (!m_isOpen) {
        return;
    }
    reselect(selected);
    m_index = std::min(m_index, std::max(0, int(m_list.items().size()) - 1));
    highlight();
}

void Switcher::move(Move mv)
{
    if (!m_isOpen || tileCount() == 0) {
        return;
    }
    panelNotShownYet();
    const int c = tileCount();
    switch (mv) {
    case Move::next:
        m_index = (m_index + 1) % c;
        break;
    case Move::back:
        m_index = (m_index - 1 + c) % c;
        break;
    case Move::up:
        if (m_index - m_fit.perRow >= 0) {
            m_index -= m_fit.perRow;
        }
        break;
    // Where the row below is too short, the selection goes to its last tile. With 4 per row and 10
    // tiles, down from 7 would be 11, but row 2 exists, so it lands on 9; from 8, already in the
    // last row, it stays.
    case Move::down:
        if (m_index + m_fit.perRow < c) {
            m_index += m_fit.perRow;
        } else if ((c - 1) / m_fit.perRow > m_index / m_fit.perRow) {
            m_index = c - 1;
        }
        break;
    }
    highlight();
}

// Counts from 1, as a user would: 3 picks index 2. A number past the last tile does nothing and
// leaves the switcher open.
void Switcher::pick(int n)
{
    if (m_isOpen && n >= 1 && n <= tileCount()) {
        m_index = n - 1;
        commit();
    }
}

void Switcher::commit()
{
    if (!m_isOpen) {
        return;
    }
    WinItemRef item;
    QString path;
    // An index past the windows falls among the launchable applications: with 4 windows and 2
    // applications, index 5 is the second application.
    if (m_index >= 0 && m_index < m_list.items().size()) {
        item = m_list.items()[m_index];
    } else if (m_index >= m_list.items().size() && m_index - m_list.items().size() < m_list.launch().size()) {
        path = m_list.launch()[m_index - m_list.items().size()];
    }
    // Closes before switching, so the panel and peek are out of the way when the window comes
    // forward. The choice is copied out beforehand.
    cancel();
    if (!path.isEmpty()) {
        if (m_deps.catalogue) {
            m_deps.catalogue->launch(path);
        }
        return;
    }
    if (!item) {
        return;
    }
    m_actions->switchTo(item);
    quint32 wid = 0;
    if (m_deps.accessibility->windowNumber(item->el, &wid) == AxError::Success && wid != 0) {
        // Stamps the chosen window as used here, without waiting for a focus report. If its number
        // cannot be read, it is left to noteFront().
        m_list.stamp(wid);
    }
    if (m_deps.refreshSoon) {
        m_deps.refreshSoon();
    }
}

void Switcher::commitAndSnap(SnapZone zone)
{
    // Only a window can be snapped; on a launchable application the switcher stays open and
    // nothing happens.
    if (!m_isOpen || m_index < 0 || m_index >= m_list.items().size()) {
        return;
    }
    const WinItemRef item = m_list.items()[m_index];
    commit();
    if (item->fullScreen || !m_deps.snap) {
        return;
    }
    auto snap = m_deps.snap;
    // The delay gives the window time to come forward first. The callback captures copies and not
    // the switcher, so it needs no check of m_alive.
    m_deps.scheduler->after(0.2, [snap, item, zone] { snap(item->el, zone); });
}

// Acts on the selected window and keeps the switcher open, except for full screen, which closes
// it. Launchable applications have no window to act on and are ignored.
void Switcher::act(Act a)
{
    if (!m_isOpen || m_index < 0 || m_index >= m_list.items().size()) {
        return;
    }
    panelNotShownYet();
    const WinItemRef item = m_list.items()[m_index];
    switch (a) {
    case Act::close:
        m_actions->close({ item });
        break;
    case Act::minimize:
        m_actions->toggleMinimised(item);
        break;
    case Act::fullScreen:
        m_actions->toggleFullScreen(item);
        cancel();
        if (m_deps.refreshSoon) {
            m_deps.refreshSoon();
        }
        return;
    case Act::hide:
        if (item->app) {
            item->app->isHidden() ? item->app->unhide() : item->app->hide();
        }
        break;
    case Act::quit:
        if (item->app) {
            item->app->terminate();
        }
        break;
    }
    std::weak_ptr<bool> alive = m_alive;
    // Closing, hiding and quitting take effect some time after the call, so the list is read again
    // later, and later still for a whole application quitting.
    m_deps.scheduler->after(a == Act::quit ? 0.7 : 0.35, [this, alive] {
        if (alive.expired() || !m_isOpen) {
            return;
        }
        build();
        // Keeps the selection in range when the last tile goes: with index 2 of 3 tiles and one
        // closed, it becomes 1.
        m_index = std::min(m_index, std::max(0, tileCount() - 1));
        highlight();
        if (m_deps.refreshSoon) {
            m_deps.refreshSoon();
        }
    });
}

// Opens the files with the application behind tile j and switches to it. The application's path is
// read before commit(), which closes the switcher. Returns whether a path was known, so a drop on
// the file manager counts as taken although no file is opened.
bool Switcher::drop(const QStringList& files, int j)
{
    if (!m_isOpen || j < 0 || j >= tileCount()) {
        return false;
    }
    QString appPath;
    bool fileManager = false;
    if (j < m_list.items().size()) {
        const WinItemRef& item = m_list.items()[j];
        if (item->app) {
            appPath = item->app->bundlePath().value_or(QString());
            // Files dropped on the file manager only bring it forward: it would open them each with
            // their own application.
            fileManager = isFileManager(item->app->bundleIdentifier().value_or(QString()));
        }
    } else {
        appPath = m_list.launch()[j - m_list.items().size()];
    }
    m_index = j;
    commit();
    if (!appPath.isEmpty() && !fileManager && m_deps.files) {
        m_deps.files->openWith(files, appPath);
    }
    return !appPath.isEmpty();
}

void Switcher::beginSearch()
{
    if (!m_isOpen || m_list.searching()) {
        return;
    }
    panelNotShownYet();
    // Set before build(), since both the gathered rows and the panel's fit depend on whether a
    // search is on.
    m_list.setSearch(true, QString());
    const WinItemRef selected = m_index < m_list.items().size() ? m_list.items()[m_index] : nullptr;
    build();
    reselect(selected);
    m_index = std::min(m_index, std::max(0, int(m_list.items().size()) - 1));
    highlight();
}

// Adds typed text to the query and selects the first match. Whole code points are tested, so a
// character outside the 16-bit range is kept or dropped as one.
void Switcher::searchType(const QString& text)
{
    if (!m_list.searching()) {
        return;
    }
    QString kept;
    const QList<uint> banned { 0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029, 0x09 };
    for (uint cp : text.toUcs4()) {
        if (banned.contains(cp)) {
            continue;
        }
        const auto cat = QChar::category(char32_t(cp));
        // Letters, numbers, punctuation, symbols, the plain space and combining marks are kept, so
        // accents typed as separate marks survive; control characters are dropped.
        const bool letterEtc = QChar::isLetterOrNumber(char32_t(cp)) || QChar::isPunct(char32_t(cp))
            || QChar::isSymbol(char32_t(cp)) || cp == 0x20 || cat == QChar::Mark_NonSpacing
            || cat == QChar::Mark_SpacingCombining;
        if (letterEtc) {
            kept += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        }
    }
    // The limit looks at the query as it stands: at 59 units new text is still added whole, at 60
    // it is refused.
    if (kept.isEmpty() || m_list.query().size() > 59) {
        return;
    }
    m_list.setSearch(true, m_list.query() + kept);
    build();
    m_index = 0;
    highlight();
}

void Switcher::searchBackspace()
{
    if (!m_list.searching() || m_list.query().isEmpty()) {
        return;
    }
    // Removes one code point and not one 16-bit unit, which could leave half a surrogate pair. A
    // letter followed by a combining accent loses the accent first.
    const QList<uint> cps = m_list.query().toUcs4();
    m_list.setSearch(
        true, QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size() - 1));
    build();
    m_index = 0;
    highlight();
}

// Works in two stages: a query with text is emptied while the search stays on, and with nothing
// left to empty the switcher closes.
void Switcher::searchEscape()
{
    if (m_list.searching() && !m_list.query().isEmpty()) {
        m_list.setSearch(true, QString());
        build();
        m_index = 0;
        highlight();
        return;
    }
    cancel();
}

// Puts the switcher back to closed, from any state. commit() also comes through here, so nothing
// in it may depend on the choice having been dropped.
void Switcher::cancel()
{
    // Image requests still under way for the last build fail their check from here on.
    ++m_token;
    m_isOpen = false;
    m_visible = false;
    if (m_showTimer) {
        m_deps.scheduler->cancel(*m_showTimer);
        m_showTimer.reset();
    }
    hidePeek();
    if (m_panel) {
        m_panel->hide();
    }
    m_list.setSearch(false, QString());
    m_list.forgetPointer();
    m_stay = false;
}

// Drag snapping, the layout picker and shake: the members of Snapper the pointer drives.
#include "main/snap/snapper.h"

#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/settings.h"
#include "main/snap/snap_layout_picker.h"
#include "main/snap/snap_preview.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QMenu>
#include <QWidget>

#include <cmath>

namespace {

// Drag events closer together than this are dropped: each one read costs a frame read.
constexpr double dragLookInterval = 0.033;
// The scheduled snap after a release, so that the window's own drag has ended.
constexpr double snapDelay = 0.05;

// The name is looked up by the zone's integer value, so this list has to keep SnapZone's order and
// grow with it: a zone without a name here would read past the end.
QString zoneName(SnapZone zone)
{
    static const char* const names[] = { "left", "right", "full", "topLeft", "topRight", "bottomLeft",
        "bottomRight", "leftThird", "centerThird", "rightThird", "leftTwoThirds", "rightTwoThirds" };
    return QString::fromLatin1(names[int(zone)]);
}

} // namespace

void Snapper::installDragMonitor()
{
    EventTap* tap = m_ports.eventTap;
    if (!tap || m_tap == tap) {
        return;
    }
    m_tap = tap;
    // The observer holds a guarded pointer, so an event that arrives after this Snapper is
    // destroyed finds null and does nothing.
    QPointer<Snapper> self(this);
    m_pointerObserver = tap->observePointer([self](const PointerEvent& e) {
        if (self) {
            self->handle(e);
        }
    });
}

SnapLayoutPicker* Snapper::layouts()
{
    // Never from a screen of no size: the cells divide by the usable area. Once made, the cells
    // keep that screen's proportions for the rest of the run.
    if (!m_layouts) {
        m_layouts = SnapLayoutPicker::make(usable(0));
    }
    return m_layouts.get();
}

// False when the usable area has no width or no height. Both the preview and the snap on release
// ask this first, so neither works out a zone inside an empty area.
bool Snapper::hasRoom(int on) const
{
    const Rect u = usable(on);
    return u.width() > 0 && u.height() > 0;
}

void Snapper::hidePreview()
{
    if (m_preview) {
        m_preview->hide();
    }
}

void Snapper::showPreview(SnapZone zone, int on)
{
    if (!hasRoom(on)) {
        hidePreview();
        return;
    }
    if (!m_preview) {
        m_preview = std::make_unique<SnapPreview>();
    }
    m_preview->showAt(toCocoa(rect(zone, on)));
}

void Snapper::handle(const PointerEvent& event)
{
    // A press outside the open assist menu closes it. This stands before the button filter below,
    // so a right or middle press counts as well.
    if (event.kind == PointerEvent::Kind::Down && m_assistMenu && m_assistMenu->isVisible()
        && !m_assistMenu->geometry().contains(
            toQtPoint(toInterfacePoint(event.location, mainScreenHeight())))) {
        m_assistMenu->close();
    }
    if (event.button != 0 && event.kind != PointerEvent::Kind::Moved) {
        return;
    }
    // The button state is recorded before the throttle and the snapping setting are looked at, so
    // neither of them can leave m_leftDown out of date.
    if (event.kind == PointerEvent::Kind::Down) {
        m_leftDown = true;
    } else if (event.kind == PointerEvent::Kind::Up) {
        m_leftDown = false;
    } else if (!m_leftDown) {
        return; // a motion without the button: no drag
    }
    m_pointer = toInterfacePoint(event.location, mainScreenHeight());
    const double now = m_ports.scheduler->now();
    // Only motions are throttled; a press or a release goes through. After a look at 1.000 s a
    // motion at 1.020 is dropped and one at 1.040 is handled. m_pointer is already updated by
    // then, so a look scheduled by rested still uses the newest position.
    if (event.kind == PointerEvent::Kind::Moved) {
        if (now - m_lastDragLook < dragLookInterval) {
            return;
        }
        m_lastDragLook = now;
    }
    if (!Settings::snapping()) {
        hidePreview();
        return;
    }
    switch (event.kind) {
    case PointerEvent::Kind::Down:
        m_dragWindow.reset();
        m_dragStart.reset();
        m_dragging = false;
        m_restKey.reset();
        m_shakeXs.clear();
        m_shaken = false;
        return;
    case PointerEvent::Kind::Moved: {
        // The window is found at the first motion handled after the press, and its frame at that
        // moment is the start that later frames are measured against. If no window has the focus
        // yet, the next motion tries again.
        if (!m_dragWindow) {
            if (const std::optional<AxElement> w = focusedWindow()) {
                m_dragWindow = w;
                m_dragStart = axFrame(*w);
            }
        }
        if (!m_dragWindow || !m_dragStart) {
            return;
        }
        const std::optional<Rect> c = axFrame(*m_dragWindow);
        if (!c) {
            return;
        }
        const Rect& start = *m_dragStart;
        // Tells a moved window from a resized one: both sizes must stay within 2 of the start
        // while the origin travels more than 10 in total. From (100, 100) to (107, 105) is 7 + 5 =
        // 12, a drag. Pulling an edge also shifts the origin, but it changes the width or the
        // height.
        const bool sameWidth = std::abs(c->width() - start.width()) < 2;
        const double moved = std::abs(c->minX() - start.minX()) + std::abs(c->minY() - start.minY());
        if (sameWidth && moved > 10) {
            m_dragging = std::abs(c->height() - start.height()) < 2;
            if (m_dragging) {
                checkShake(*m_dragWindow, c->minX());
            }
        } else {
            // A window brought back close to its start is no longer being dragged, so letting go
            // there snaps nothing.
            m_dragging = false;
        }
        // Runs even when nothing is being dragged, because that is how a preview left from the
        // last look gets hidden.
        dragLook();
        return;
    }
    case PointerEvent::Kind::Up:
        released(m_pointer);
        return;
    }
}

void Snapper::released(Point p)
{
    hidePreview();
    // Taken before the members are cleared below. It is empty unless the last look judged the
    // motion a drag, and snapLater dereferences it, so each caller tests w first.
    const std::optional<AxElement> w = m_dragging ? m_dragWindow : std::nullopt;
    auto snapLater = [this, w](SnapZone zone, bool offer, int on) {
        QPointer<Snapper> self(this);
        m_ports.scheduler->after(snapDelay, [self, el = *w, zone, offer, on] {
            if (self) {
                self->snap(el, zone, offer, on);
            }
        });
    };
    // An open picker decides the release alone. Its cell and screen are read before close. With no
    // cell under the pointer, a release within 4 of the screen frame's maxY fills the screen: for
    // a maxY of 900, from 896 on.
    if (m_layouts && m_layouts->isOpen()) {
        const std::optional<SnapZone> z = m_layouts->hover(p);
        const int s = m_layouts->screen();
        m_layouts->close();
        const QList<SnapScreen> list = screens();
        if (w && hasRoom(s)) {
            if (z) {
                snapLater(*z, true, s);
            } else if (s >= 0 && s < list.size() && p.y >= list[s].frame.maxY() - 4) {
                snapLater(SnapZone::full, false, s);
            }
        }
    } else if (w) {
        // The hit is worked out afresh at the release point. On a shared edge, ready refuses until
        // the pointer has rested there, so merely passing over it with the button let go snaps
        // nothing.
        const std::optional<SnapHit> h = hit(p);
        if (h && ready(*h) && hasRoom(h->screen)) {
            snapLater(h->zone, true, h->screen);
        }
    }
    m_dragWindow.reset();
    m_dragStart.reset();
    m_dragging = false;
    m_restKey.reset();
}

void Snapper::dragLook()
{
    const Point p = m_pointer;
    const QList<SnapScreen> list = screens();
    // layouts() is reached only during a drag with the setting on, so the picker is not built
    // before it is needed.
    SnapLayoutPicker* picker = m_dragging && Settings::snapLayouts() ? layouts() : nullptr;
    if (picker) {
        if (!picker->isOpen()) {
            if (const std::optional<PickerBand> b = SnapGeometry::pickerBand(p, list)) {
                // Returns instead of trying the edge zones: rested remembers a single key, and
                // asking it about an edge here would restart the picker's wait at every look.
                if (b->shared && !rested(QStringLiteral("picker ") + QString::number(b->screen))) {
                    hidePreview();
                    return;
                }
                picker->open(b->screen, list[b->screen].frame, list[b->screen].visible);
            }
        }
        if (picker->isOpen()) {
            hidePreview();
            if (const std::optional<SnapZone> z = picker->hover(p)) {
                showPreview(*z, picker->screen());
                // The preview comes up on top; the cells must stay in sight above it.
                picker->view()->raise();
            }
            const std::optional<int> on = SnapGeometry::screenIndex(p, list);
            if (picker->farAway(p) || (on && *on != picker->screen())) {
                picker->close();
            }
            return;
        }
    }
    // Reached only while the picker is closed or not in use, so cells and edge zones never compete
    // for the preview.
    const std::optional<SnapHit> h = m_dragging ? SnapGeometry::hit(p, list, barHeight()) : std::nullopt;
    if (!h) {
        // Forgetting the key makes a return to the same edge wait its full time again.
        m_restKey.reset();
        hidePreview();
    } else if (ready(*h)) {
        showPreview(h->zone, h->screen);
    } else {
        hidePreview();
    }
}

bool Snapper::ready(const SnapHit& h)
{
    if (!h.shared) {
        return true;
    }
    // The key names both screen and zone, as in "edge 1 left", so sliding into a neighbouring zone
    // starts a new wait.
    return rested(QStringLiteral("edge ") + QString::number(h.screen) + u' ' + zoneName(h.zone));
}

// The first call with a new key notes the time and answers false; later calls with that key answer
// true once restTime has passed.
bool Snapper::rested(const QString& key)
{
    Scheduler& scheduler = *m_ports.scheduler;
    const double now = scheduler.now();
    if (m_restKey == key) {
        return now - m_restSince >= restTime;
    }
    m_restKey = key;
    m_restSince = now;
    // Looks again after the rest even when the pointer stands still and no event comes.
    QPointer<Snapper> self(this);
    // The extra 0.02 s puts this look past the limit instead of just short of it. It is skipped if
    // the drag has ended or the pointer has since moved on to another key.
    scheduler.after(restTime + 0.02, [self, key] {
        if (self && self->m_dragging && self->m_restKey == key && self->m_leftDown) {
            self->dragLook();
        }
    });
    return false;
}

// Finds a shake in the window's left edge over the last second. A step counts once it is more than
// 30 from the last counted position, and three changes of direction make a shake: 100, 140, 100,
// 140, 100 gives exactly three.
void Snapper::checkShake(const AxElement& w, double x)
{
    if (!Settings::shakeMinimize() || m_shaken) {
        return;
    }
    const double now = m_ports.scheduler->now();
    m_shakeXs.append({ x, now });
    m_shakeXs.removeIf([now](const ShakeX& e) { return !(now - e.t < 1); });
    if (m_shakeXs.isEmpty()) {
        return;
    }
    double last = m_shakeXs.first().x;
    int direction = 0, reversals = 0;
    for (const ShakeX& e : std::as_const(m_shakeXs)) {
        const double d = e.x - last;
        if (std::abs(d) > 30) {
            const int next = d > 0 ? 1 : -1;
            if (direction != 0 && direction != next) {
                ++reversals;
            }
            direction = next;
            last = e.x;
        }
    }
    if (reversals < 3) {
        return;
    }
    // Stays set until the next press, so one drag can trigger this once.
    m_shaken = true;
    Accessibility& ax = *m_ports.accessibility;
    // A shake in a later drag brings back what the earlier one minimised. The list holds only
    // windows minimised here, so those that were already down stay down.
    if (!m_shakeMinimized.isEmpty()) {
        for (const AxElement& el : std::as_const(m_shakeMinimized)) {
            Ax::setMinimized(ax, el, false);
        }
        m_shakeMinimized.clear();
    } else if (bar) {
        for (const WinItemRef& item : bar->listWindows()) {
            if (!item->minimized && item->el != w) {
                Ax::setMinimized(ax, item->el, true);
                m_shakeMinimized.append(item->el);
            }
        }
    }
    if (bar) {
        bar->refreshSoon();
    }
}

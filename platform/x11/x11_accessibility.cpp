/*
 * Answers questions about other programs' windows from the state X11Desktop holds, and turns
 * changes and actions into requests to it. Elements hold no state beyond role, pid and id, so
 * reads, changes and actions look the window up again and report InvalidElement once it is gone.
 * Attribute reads meet in read(), which returns failures as error values; copyAttribute() and
 * copyAttributes() turn those into result codes, each in its own way. Geometry is scaled between
 * device and logical pixels and shifted by the desktop's origin, in opposite order for reading and
 * for writing.
 */
#include "platform/x11/x11_accessibility.h"

#include "platform/port/ax_names.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_scale.h"

#include <cmath>

namespace {

// The tag is bit 32, just above the 32 bits of a window id: window 0x1400007 has the close button
// 0x101400007.
bool isCloseButton(const AxElement& el)
{
    return el.role == AxElement::Role::Other && (el.id & X11Accessibility::closeButtonTag);
}

// Cuts the tag off, so that one function serves windows and their close buttons: 0x101400007 gives
// 0x1400007.
xcb_window_t windowOf(const AxElement& el)
{
    return xcb_window_t(el.id & 0xFFFFFFFFu);
}

AxElement windowElement(const XWin& w)
{
    return AxElement { AxElement::Role::Window, w.pid, w.id };
}

// A normal window that is transient fails the first test and counts as a dialog, even when it
// skips the taskbar. Kinds other than normal, dialog and floating end as the unknown subrole.
QString subroleOf(const XWin& w)
{
    // What the bar lists are standard windows: normal ones a taskbar may show.
    if (w.kind == WinKind::Normal && !w.transient) {
        return w.skipTaskbar ? AxName::systemFloatingWindow : AxName::standardWindow;
    }
    if (w.kind == WinKind::Dialog || (w.kind == WinKind::Normal && w.transient)) {
        return AxName::dialog;
    }
    if (w.kind == WinKind::Floating) {
        return AxName::floatingWindow;
    }
    return AxName::unknownSubrole;
}

// Rounds to the nearest integer, halves away from zero: 10.5 gives 11, -10.5 gives -11. NaN,
// infinities and magnitudes above a million give nothing, which keeps the cast in range and leaves
// room to add the origin and scale; callers answer IllegalArgument.
std::optional<int> whole(double v)
{
    if (!std::isfinite(v) || std::abs(v) > 1e6) {
        return std::nullopt;
    }
    return int(std::lround(v));
}

} // namespace

struct X11Accessibility::Seen {
    // Empty when the lookup found no window. That differs from a null Seen pointer, which makes
    // read() look the window up itself.
    std::optional<XWin> window;
    QPoint origin;
};

X11Accessibility::X11Accessibility(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

// X grants no permission to ask about here, so a working connection is all that counts. Reads,
// changes and actions check it first and return CannotComplete without it.
bool X11Accessibility::isProcessTrusted()
{
    return !xcb_connection_has_error(m_desktop.display().connection());
}

AxElement X11Accessibility::systemWideElement()
{
    return AxElement { AxElement::Role::SystemWide, 0, 0 };
}

// The pid is not checked here; read() answers InvalidElement if no application has it.
AxElement X11Accessibility::applicationElement(qint32 pid)
{
    return AxElement { AxElement::Role::Application, pid, 0 };
}

// Chooses by role, then by attribute name. InvalidElement means the window or application is gone,
// NoValue that the attribute exists but has nothing to give now, AttributeUnsupported that the
// role has no such attribute. seen is used for window elements alone.
AxValue X11Accessibility::read(const AxElement& el, const QString& a, const Seen* seen)
{
    auto windowList = [&](const XApp& app) {
        // Walks the whole stacking order and keeps this application's windows, since the order of
        // app.windows is not relied on. A window absent from the stacking list is left out.
        QList<AxValue> out;
        // Front to back, as a window list is ordered.
        for (xcb_window_t id : m_desktop.stackingTopFirst()) {
            if (app.windows.contains(id)) {
                out << AxValue::element(AxElement { AxElement::Role::Window, app.pid, id });
            }
        }
        return AxValue::array(out);
    };
    switch (el.role) {
    case AxElement::Role::None:
        return AxValue::error(AxError::IllegalArgument);
    case AxElement::Role::SystemWide: {
        if (a == AxName::role) {
            return AxValue::text(AxName::systemWideRole);
        }
        if (a == AxName::focusedApplication) {
            const auto pid = m_desktop.frontmostPid();
            return pid ? AxValue::element(applicationElement(*pid)) : AxValue::error(AxError::NoValue);
        }
        if (a == AxName::focusedUIElement) {
            // The finest element X knows of is the focused window.
            const auto w = m_desktop.window(m_desktop.activeWindow());
            // An active window the desktop cannot look up is NoValue, not InvalidElement: the
            // element asked about is the system-wide one, which is still valid.
            return w ? AxValue::element(windowElement(*w)) : AxValue::error(AxError::NoValue);
        }
        return AxValue::error(AxError::AttributeUnsupported);
    }
    case AxElement::Role::Application: {
        const std::optional<XApp> app = m_desktop.app(el.pid);
        if (!app) {
            return AxValue::error(AxError::InvalidElement);
        }
        if (a == AxName::role) {
            return AxValue::text(AxName::applicationRole);
        }
        if (a == AxName::title) {
            return AxValue::text(app->name);
        }
        if (a == AxName::windows || a == AxName::children) {
            return windowList(*app);
        }
        if (a == AxName::focusedWindow || a == AxName::mainWindow) {
            // X has no focus per application: its last active window stands in for it.
            const xcb_window_t w = m_desktop.mainWindow(el.pid);
            return w ? AxValue::element(AxElement { AxElement::Role::Window, el.pid, w })
                     : AxValue::error(AxError::NoValue);
        }
        if (a == AxName::focusedUIElement) {
            const xcb_window_t w = m_desktop.mainWindow(el.pid);
            // Stricter than focusedWindow: the main window counts as focused only while its
            // application is frontmost.
            return w && m_desktop.frontmostPid() == el.pid
                ? AxValue::element(AxElement { AxElement::Role::Window, el.pid, w })
                : AxValue::error(AxError::NoValue);
        }
        if (a == AxName::frontmost) {
            return AxValue::boolean(m_desktop.frontmostPid() == el.pid);
        }
        return AxValue::error(AxError::AttributeUnsupported);
    }
    case AxElement::Role::Window: {
        // With seen given, an empty window in it is final and is not looked up a second time.
        const std::optional<XWin> w = seen ? seen->window : m_desktop.window(windowOf(el));
        if (!w) {
            return AxValue::error(AxError::InvalidElement);
        }
        if (a == AxName::role) {
            return AxValue::text(AxName::windowRole);
        }
        if (a == AxName::subrole) {
            return AxValue::text(subroleOf(*w));
        }
        if (a == AxName::title) {
            return AxValue::text(w->title);
        }
        if (a == AxName::position || a == AxName::size) {
            // Neither position nor size is answered for an empty client rectangle;
            // elementAtPosition() passes over such windows too.
            if (w->client.isEmpty()) {
                return AxValue::error(AxError::NoValue);
            }
            // Other programs' frames are in X's device pixels; the port speaks Qt's logical ones.
            const QRect f = X11Scale::toLogical(w->frame());
            if (a == AxName::size) {
                return AxValue::size(Size { double(f.width()), double(f.height()) });
            }
            // The origin is taken off after scaling, in logical pixels: a frame at x 1930 with the
            // origin at 1920 is reported at 10.
            const QPoint o = seen ? seen->origin : m_desktop.origin();
            return AxValue::point(Point { double(f.x() - o.x()), double(f.y() - o.y()) });
        }
        if (a == AxName::minimized) {
            return AxValue::boolean(w->hidden);
        }
        // Scaled by the ratio at the frame's top-left corner: a top extent of 48 at ratio 2 is
        // reported as 24.
        if (a == AxName::titleBarHeight) {
            // The window manager draws the title bar: the top of the frame it put around the client.
            return AxValue::number(
                double(w->extents.top) / X11Scale::ratioAt(w->frame().topLeft(), X11Scale::areas()));
        }
        if (a == AxName::fullScreen) {
            return AxValue::boolean(w->fullScreen);
        }
        if (a == AxName::isMain) {
            return AxValue::boolean(m_desktop.mainWindow(w->pid) == w->id);
        }
        if (a == AxName::focused) {
            return AxValue::boolean(m_desktop.activeWindow() == w->id);
        }
        // Each window is given a close button, without asking whether its title bar shows one; the
        // button is just the window's id with the tag set.
        if (a == AxName::closeButton) {
            return AxValue::element(AxElement { AxElement::Role::Other, w->pid, closeButtonTag | w->id });
        }
        if (a == AxName::children) {
            return AxValue::array(
                { AxValue::element(AxElement { AxElement::Role::Other, w->pid, closeButtonTag | w->id }) });
        }
        if (a == AxName::parent) {
            return AxValue::element(applicationElement(w->pid));
        }
        if (a == AxName::window) {
            return AxValue::element(windowElement(*w));
        }
        return AxValue::error(AxError::AttributeUnsupported);
    }
    case AxElement::Role::Other: {
        if (!isCloseButton(el)) {
            return AxValue::error(AxError::InvalidElement);
        }
        // A close button lives as long as its window, so the window is what gets looked up.
        const std::optional<XWin> w = m_desktop.window(windowOf(el));
        if (!w) {
            return AxValue::error(AxError::InvalidElement);
        }
        if (a == AxName::role) {
            return AxValue::text(AxName::buttonRole);
        }
        if (a == AxName::subrole) {
            return AxValue::text(AxName::closeButton);
        }
        if (a == AxName::parent || a == AxName::window) {
            return AxValue::element(windowElement(*w));
        }
        return AxValue::error(AxError::AttributeUnsupported);
    }
    }
    return AxValue::error(AxError::IllegalArgument);
}

// out is written on success alone and may be null, which leaves a plain check that the attribute
// can be read.
AxError X11Accessibility::copyAttribute(const AxElement& el, const QString& attribute, AxValue* out)
{
    if (!isProcessTrusted()) {
        return AxError::CannotComplete;
    }
    const AxValue v = read(el, attribute);
    if (const auto e = v.toError()) {
        return *e;
    }
    if (out) {
        *out = v;
    }
    return AxError::Success;
}

// NoValue and AttributeUnsupported stay in the list as error values, so values[i] answers
// attributes[i]: of three names with the second unsupported, the result is Success with an error
// in the middle. When the request fails as a whole, out is left untouched. An empty list of
// attributes succeeds even for a dead element.
AxError X11Accessibility::copyAttributes(
    const AxElement& el, const QStringList& attributes, QList<AxValue>* out)
{
    if (!isProcessTrusted()) {
        return AxError::CannotComplete;
    }
    // The model is read under one hold of its lock, so that the answers agree with each other.
    auto guard = m_desktop.lock();
    std::optional<Seen> seen;
    if (el.role == AxElement::Role::Window) {
        // Window and origin are fetched together, so position and size in one request come from
        // the same record.
        seen = Seen { m_desktop.window(windowOf(el)), m_desktop.origin() };
    }
    QList<AxValue> values;
    values.reserve(attributes.size());
    for (const QString& a : attributes) {
        const AxValue v = read(el, a, seen ? &*seen : nullptr);
        // A dead or unusable element fails the request as a whole.
        if (const auto e = v.toError();
            e && (*e == AxError::InvalidElement || *e == AxError::IllegalArgument)) {
            return *e;
        }
        values << v;
    }
    if (out) {
        *out = values;
    }
    return AxError::Success;
}

// Windows alone take changes. The value is checked before anything is requested, so a value of the
// wrong kind leaves the window as it was. Success means that the request was made; its effect is
// not awaited here.
AxError X11Accessibility::setAttribute(const AxElement& el, const QString& a, const AxValue& value)
{
    if (!isProcessTrusted()) {
        return AxError::CannotComplete;
    }
    if (el.role == AxElement::Role::None) {
        return AxError::IllegalArgument;
    }
    if (el.role != AxElement::Role::Window) {
        return AxError::AttributeUnsupported;
    }
    const std::optional<XWin> w = m_desktop.window(windowOf(el));
    if (!w) {
        return AxError::InvalidElement;
    }
    // A maximised window keeps its maximised frame; it is let go before it is placed elsewhere.
    auto unmaximise = [&] {
        // One maximised direction is enough to hold the frame in place, so either one has both
        // states cleared.
        if (w->maximizedVert || w->maximizedHorz) {
            m_desktop.changeState(w->id, false, Atom::NetWmStateMaximizedVert, Atom::NetWmStateMaximizedHorz);
        }
    };
    if (a == AxName::position) {
        const auto p = value.toPoint();
        // A value that is no point and a coordinate whole() refuses both end as IllegalArgument
        // below.
        const auto x = p ? whole(p->x) : std::nullopt;
        const auto y = p ? whole(p->y) : std::nullopt;
        if (!x || !y) {
            return AxError::IllegalArgument;
        }
        unmaximise();
        // The reverse of the reading in read(): the origin is added in logical pixels first, then
        // the sum is scaled. The size is left as it is.
        m_desktop.moveResize(w->id, X11Scale::toDevice(QPoint(*x, *y) + m_desktop.origin()), std::nullopt);
        return AxError::Success;
    }
    if (a == AxName::size) {
        const auto s = value.toSize();
        const auto width = s ? whole(s->width) : std::nullopt;
        const auto height = s ? whole(s->height) : std::nullopt;
        // Zero is accepted for a side; a negative one is not.
        if (!width || !height || *width < 0 || *height < 0) {
            return AxError::IllegalArgument;
        }
        unmaximise();
        // The size asked for is the frame's; the window manager is given the client's.
        // Measured by the ratio of the screen the window is on now.
        const QList<X11ScaleArea> scale = X11Scale::areas();
        const QSize frame = X11Scale::toDevice(
            QRect(X11Scale::toLogical(w->frame().topLeft(), scale), QSize(*width, *height)), scale)
                                .size();
        // With a device frame of 800 by 600 and extents of 2 left, 2 right, 48 top and 2 bottom,
        // the client is asked to be 796 by 550.
        const QSize client(frame.width() - w->extents.left - w->extents.right,
            frame.height() - w->extents.top - w->extents.bottom);
        m_desktop.moveResize(w->id, std::nullopt, client);
        return AxError::Success;
    }
    if (a == AxName::minimized) {
        const auto b = value.toBoolean();
        if (!b) {
            return AxError::IllegalArgument;
        }
        // Bringing a window back goes through activateWindow(), so it is also asked to become the
        // active one. The request is made whatever the window's present state.
        if (*b) {
            m_desktop.iconify(w->id);
        } else {
            m_desktop.activateWindow(w->id);
        }
        return AxError::Success;
    }
    if (a == AxName::fullScreen) {
        const auto b = value.toBoolean();
        if (!b) {
            return AxError::IllegalArgument;
        }
        m_desktop.changeState(w->id, *b, Atom::NetWmStateFullscreen);
        return AxError::Success;
    }
    if (a == AxName::isMain) {
        const auto b = value.toBoolean();
        if (!b) {
            return AxError::IllegalArgument;
        }
        // False is accepted and changes nothing; an application's main window changes by naming
        // another one.
        if (*b) {
            m_desktop.setLastActive(w->id);
        }
        return AxError::Success;
    }
    return AxError::AttributeUnsupported;
}

// Knows two pairs: raise on a window and press on a close button. Both look the window up first,
// so that an element kept after its window closed gives InvalidElement instead of a request for a
// dead id.
AxError X11Accessibility::performAction(const AxElement& el, const QString& action)
{
    if (!isProcessTrusted()) {
        return AxError::CannotComplete;
    }
    if (el.role == AxElement::Role::Window && action == AxName::raise) {
        if (!m_desktop.window(windowOf(el))) {
            return AxError::InvalidElement;
        }
        m_desktop.raiseWindow(windowOf(el));
        return AxError::Success;
    }
    if (isCloseButton(el) && action == AxName::press) {
        if (!m_desktop.window(windowOf(el))) {
            return AxError::InvalidElement;
        }
        m_desktop.closeWindow(windowOf(el));
        return AxError::Success;
    }
    return el.role == AxElement::Role::None ? AxError::IllegalArgument : AxError::ActionUnsupported;
}

// Checks its arguments and keeps nothing. Written as !(seconds >= 0), the test refuses NaN along
// with negative numbers.
AxError X11Accessibility::setMessagingTimeout(const AxElement& el, double seconds)
{
    if (el.role == AxElement::Role::None || !(seconds >= 0)) {
        return AxError::IllegalArgument;
    }
    return AxError::Success;
}

// Takes the topmost window whose frame, title bar and borders included, holds the point. Asked of
// an application, it skips other programs' windows, so one that is covered at that point can still
// be found.
AxError X11Accessibility::elementAtPosition(const AxElement& el, Point p, AxElement* out)
{
    if (el.role != AxElement::Role::SystemWide && el.role != AxElement::Role::Application) {
        return AxError::IllegalArgument;
    }
    // Rounding down comes first because a point belongs to the pixel it lies in: 10.7 is in pixel
    // 10, where whole() alone would give 11.
    const auto x = whole(std::floor(p.x));
    const auto y = whole(std::floor(p.y));
    if (!x || !y) {
        return AxError::IllegalArgument;
    }
    // Held over the whole walk, so that the stacking order and the windows looked up from it
    // belong to the same state.
    auto guard = m_desktop.lock();
    // Brought to device pixels once, because the frames compared below are in them.
    const QPoint root = X11Scale::toDevice(QPoint(*x, *y) + m_desktop.origin());
    for (xcb_window_t id : m_desktop.stackingTopFirst()) {
        const std::optional<XWin> w = m_desktop.window(id);
        if (!w || w->hidden || w->client.isEmpty() || !w->frame().contains(root)) {
            continue;
        }
        if (el.role == AxElement::Role::Application && w->pid != el.pid) {
            continue;
        }
        if (out) {
            *out = windowElement(*w);
        }
        return AxError::Success;
    }
    return AxError::NoValue;
}

// Taken from the element's id without a lookup, so a closed window still has its number. A close
// button gives the number of its window.
AxError X11Accessibility::windowNumber(const AxElement& el, quint32* out)
{
    if (el.role != AxElement::Role::Window && !isCloseButton(el)) {
        return AxError::IllegalArgument;
    }
    if (out) {
        *out = windowOf(el);
    }
    return AxError::Success;
}

// Also read from the element alone; whether the process still runs is not checked.
AxError X11Accessibility::pid(const AxElement& el, qint32* out)
{
    if (el.role == AxElement::Role::None || el.role == AxElement::Role::SystemWide) {
        return AxError::IllegalArgument;
    }
    if (out) {
        *out = el.pid;
    }
    return AxError::Success;
}

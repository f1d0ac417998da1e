/*
 * Builds the X11 ports over a single connection, lends them to the platform, and answers questions
 * about idle time, the icon theme and an application's main window. open() makes the objects in
 * dependency order, since later ones hold references to earlier ones, and the destructor takes
 * most of them down explicitly for the same reason. Lookups by window class sync the desktop
 * first, then go from application to main window. Typing into a window runs as a chain of timers
 * that ends quietly once the backend is gone.
 */
#include "platform/x11/x11_platform.h"

#include <QDir>
#include <QTimer>

#include <unistd.h>

#include "platform/port/file_manager.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_compositing.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_event_tap.h"
#include "platform/x11/x11_hot_keys.h"
#include "platform/x11/x11_modifier_mapping.h"
#include "platform/x11/x11_reply.h"
#include "platform/x11/x11_scale.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_shell_windows.h"
#include "platform/x11/x11_switch_ports.h"
#include "platform/x11/x11_workspace.h"
#include "platform/x11/xsettings.h"

#include <xcb/screensaver.h>

X11Backend::X11Backend() = default;

X11Backend::~X11Backend()
{
    *m_alive = false;
    // Users of the connection go before it.
    m_compositing.reset();
    m_eventTap.reset();
    m_shellWindows.reset();
    m_hotKeys.reset();
    m_screens.reset();
    m_workspace.reset();
    m_accessibility.reset();
    m_capture.reset(); // it asks the desktop for window sizes
    m_desktop.reset();
    // Goes after the desktop and the workspace, which were both given a pointer to it.
    m_catalogue.reset();
    // The modifier mapping is left to member destruction, after this: the display's lost handler
    // holds a bare pointer to it.
    m_display.reset();
}

std::unique_ptr<X11Backend> X11Backend::open(const QByteArray& displayName, QString* why, Use use)
{
    // The resolved name also serves the modifier mapping, for the state file's name and for
    // loading a keymap.
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    std::unique_ptr<X11Display> display = X11Display::open(name, why);
    if (!display) {
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<X11Backend> b(new X11Backend);
    b->m_display = std::move(display);
    b->m_catalogue = std::make_unique<XdgCatalogue>(nullptr);
    // The desktop's first grouping matches window classes against it: read while the windows are.
    b->m_catalogue->readAhead();
    b->m_desktop = std::make_unique<X11Desktop>(*b->m_display, b->m_catalogue.get());
    b->m_accessibility = std::make_unique<X11Accessibility>(*b->m_desktop);
    b->m_workspace = std::make_unique<X11Workspace>(*b->m_desktop, b->m_catalogue.get());
    // The workspace is built with the catalogue, so the link the other way can be set only now.
    b->m_catalogue->setWorkspace(b->m_workspace.get());
    b->m_screens = std::make_unique<X11Screens>(*b->m_desktop);
    auto hotKeys = std::make_unique<X11HotKeys>(*b->m_display);
    // Kept as the concrete type for the callback below, because m_hotKeys holds it as a plain
    // HotKeys.
    X11HotKeys* x11HotKeys = hotKeys.get();
    b->m_hotKeys = std::move(hotKeys);
    b->m_shellWindows = std::make_unique<X11ShellWindows>(*b->m_desktop);
    b->m_desktops = std::make_unique<X11Desktops>(*b->m_desktop);
    b->m_capture = std::make_unique<X11WindowCapture>(*b->m_display, b->m_desktop.get());
    b->m_eventTap = std::make_unique<X11EventTap>(*b->m_display);
    b->m_compositing = std::make_unique<X11Compositing>(*b->m_display);
    // Where a killed run of an earlier build left the user's keymap; a run that only looks takes
    // nothing from there, as the shell may be running beside it.
    const QString folder = use == Use::Shell
        ? X11ModifierMapping::stateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath())
        : QString();
    X11EventTap* tap = b->m_eventTap.get();
    X11Desktop* desktop = b->m_desktop.get();
    // Set once for the present layout; the observer repeats it whenever the screens change. Both
    // bare pointers stay valid when b is returned, as the objects themselves do not move.
    tap->setOrigin(desktop->origin());
    desktop->addScreensObserver([tap, desktop] { tap->setOrigin(desktop->origin()); });
    // An empty path makes the mapping skip the restore. The callback is not run during
    // construction, but on each set(), so the tap and the hot keys switch together.
    b->m_modifierMapping = std::make_unique<X11ModifierMapping>(name,
        folder.isEmpty() ? QString() : X11ModifierMapping::statePathFor(folder, name),
        [tap, x11HotKeys](bool winIsControl) {
            tap->setWinIsControl(winIsControl);
            x11HotKeys->setWinIsControl(winIsControl);
        });
    X11ModifierMapping* mapping = b->m_modifierMapping.get();
    b->m_display->addLostHandler([mapping] { mapping->serverLost(); });
    return b;
}

// The platform borrows these pointers; the backend keeps ownership and has to outlive their use.
// The event tap may be null here, so its users must check.
void X11Backend::install(Platform& p)
{
    p.accessibility = m_accessibility.get();
    p.workspace = m_workspace.get();
    p.screens = m_screens.get();
    p.hotKeys = m_hotKeys.get();
    p.appCatalogue = m_catalogue.get();
    p.shellWindows = m_shellWindows.get();
    p.desktops = m_desktops.get();
    p.windowCapture = m_capture.get();
    p.eventTap = eventTap();
    p.modifierMapping = m_modifierMapping.get();
    p.compositing = m_compositing.get();
}

Desktops& X11Backend::desktops()
{
    return *m_desktops;
}
WindowCapture& X11Backend::windowCapture()
{
    return *m_capture;
}

// Asks usable() on each call, so a tap that exists but cannot work is reported as null.
EventTap* X11Backend::eventTap()
{
    return m_eventTap && m_eventTap->usable() ? m_eventTap.get() : nullptr;
}

ModifierMapping& X11Backend::modifierMapping()
{
    return *m_modifierMapping;
}

Compositing& X11Backend::compositing()
{
    return *m_compositing;
}

Accessibility& X11Backend::accessibility()
{
    return *m_accessibility;
}
Workspace& X11Backend::workspace()
{
    return *m_workspace;
}
Screens& X11Backend::screens()
{
    return *m_screens;
}
HotKeys& X11Backend::hotKeys()
{
    return *m_hotKeys;
}
AppCatalogue& X11Backend::appCatalogue()
{
    return *m_catalogue;
}
void X11Backend::followCatalogue(Scheduler& scheduler)
{
    m_catalogue->follow(scheduler);
}
ShellWindows& X11Backend::shellWindows()
{
    return *m_shellWindows;
}
quint64 X11Backend::requestsSent() const
{
    return m_display->requestsSent();
}

std::optional<double> X11Backend::idleSeconds()
{
    xcb_connection_t* c = m_display->connection();
    m_display->countRequests(1);
    const auto reply = owned(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, m_display->root()), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // The server counts milliseconds; dividing by 1000.0 keeps the fraction, so 2500 gives 2.5.
    return reply->ms_since_user_input / 1000.0;
}

std::optional<QString> X11Backend::xsettingsIconTheme()
{
    xcb_connection_t* c = m_display->connection();
    // The selection is named per screen: screen 0 has _XSETTINGS_S0.
    const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(m_display->screenNumber());
    const QByteArray property = "_XSETTINGS_SETTINGS";
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two. The 1 asks for existing atoms only, so an unknown name comes back as 0 and is not
    // created.
    const auto selectionCookie = xcb_intern_atom(c, 1, selection.size(), selection.constData());
    const auto propertyCookie = xcb_intern_atom(c, 1, property.size(), property.constData());
    m_display->countRequests(2);
    const auto selectionAtom = owned(xcb_intern_atom_reply(c, selectionCookie, nullptr));
    const auto propertyAtom = owned(xcb_intern_atom_reply(c, propertyCookie, nullptr));
    // An atom nobody interned yet: no daemon ever ran on this server.
    if (!selectionAtom || !propertyAtom || !selectionAtom->atom || !propertyAtom->atom) {
        return std::nullopt;
    }
    m_display->countRequests(1);
    const auto owner
        = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom->atom), nullptr));
    // The atom outlives the daemon that used it; an owner of 0 means none is running now.
    if (!owner || !owner->owner) {
        return std::nullopt;
    }
    // The settings of a desktop are a few kilobytes; 256 KB bounds what is read.
    m_display->countRequests(1);
    // The length is in units of four bytes: 64 * 1024 of them make the 256 KB. The property is
    // read without being deleted.
    const XProperty settings = takeProperty(
        c, xcb_get_property(c, 0, owner->owner, propertyAtom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64 * 1024));
    // The settings are a byte stream, which X marks as format 8; other formats are not parsed.
    if (!settings.exists() || settings.format != 8) {
        return std::nullopt;
    }
    std::optional<QString> theme = xsettingsString(settings.bytes, "Net/IconThemeName");
    if (theme && theme->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return theme;
}

namespace {
// Takes the first application whose class matches, ignoring case, and returns a copy of its entry.
std::optional<XApp> appOfClass(X11Desktop& desktop, const QString& wmClass)
{
    for (const XApp& app : desktop.apps()) {
        if (app.wmClass.compare(wmClass, Qt::CaseInsensitive) == 0) {
            return app;
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<FileManagerWindow> X11Backend::mainWindowOf(const QString& wmClass)
{
    m_desktop->sync();
    const auto app = appOfClass(*m_desktop, wmClass);
    if (!app) {
        return std::nullopt;
    }
    const auto w = m_desktop->window(m_desktop->mainWindow(app->pid));
    if (!w) {
        return std::nullopt;
    }
    const QList<X11ScaleArea> scale = X11Scale::areas();
    // The frame is scaled to logical units first and then moved so that the desktop's origin
    // becomes 0,0: a logical x of 1930 with the origin at 1920 gives 10. The title-bar height
    // needs only the scaling: 60 pixels at ratio 2 give 30.
    const QRect f = X11Scale::toLogical(w->frame(), scale).translated(-m_desktop->origin());
    return FileManagerWindow { w->title, Rect(f.x(), f.y(), f.width(), f.height()),
        double(w->extents.top) / X11Scale::ratioAt(w->frame().topLeft(), scale) };
}

namespace {

// Whether w, or a window inside it, has the keyboard focus.
bool holdsFocus(xcb_connection_t* c, xcb_window_t root, xcb_window_t w)
{
    // A failed reply counts as no focus, so the caller refrains from typing.
    auto focus = owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_window_t at = focus ? focus->focus : XCB_NONE;
    // A few levels up at most: a toolkit's focus window sits right inside its top-level window.
    for (int depth = 0; depth < 8 && at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && at != root;
         ++depth) {
        if (at == w) {
            return true;
        }
        // Climbs one parent per round trip. If the window has vanished meanwhile there is no
        // reply, and the walk ends with false.
        auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr));
        at = tree ? tree->parent : XCB_NONE;
    }
    return false;
}

// 50 tries 20 ms apart make up the second allowed for the focus to arrive.
constexpr int focusTries = 50;
constexpr int focusTryMs = 20;

} // namespace

void X11Backend::typeIntoMainWindow(
    const QString& wmClass, const QString& titleSuffix, QList<Keystroke> keys, std::function<void(bool)> done)
{
    m_desktop->sync();
    const auto app = appOfClass(*m_desktop, wmClass);
    const xcb_window_t w = app ? m_desktop->mainWindow(app->pid) : 0;
    // Looks the window up by id every time, since it may close or change its title between steps.
    const auto titled = [this, titleSuffix](xcb_window_t w) {
        const auto window = m_desktop->window(w);
        return window && window->title.endsWith(titleSuffix);
    };
    if (!w || !titled(w) || !m_eventTap || !m_eventTap->usable()) {
        // Posted rather than called, so done never runs before this method has returned.
        QTimer::singleShot(0, [done] { done(false); });
        return;
    }
    m_desktop->activateWindow(w);
    // The window manager hands the focus over in its own time: asked again every few milliseconds,
    // never waited for.
    auto attempt = std::make_shared<std::function<void(qsizetype, int)>>();
    // Held weakly and tested before any member is touched: a timer may fire after the backend is
    // destroyed. In that case the chain stops without calling done.
    std::weak_ptr<bool> alive = m_alive;
    // (next key, tries at the focus so far)
    *attempt = [this, alive, w, keys, done, titled, weakAttempt = std::weak_ptr(attempt)](
                   qsizetype next, int tries) {
        if (!alive.lock() || !*alive.lock()) {
            return;
        }
        // The function holds itself weakly, as a strong pointer inside it would be a cycle that
        // never frees. The pending timer owns it, and this lock lets the next timer take over.
        const auto again = weakAttempt.lock();
        m_desktop->sync();
        if (!titled(w) || !again) {
            done(false);
            return;
        }
        // Checked right before the keys go, and again after every pause, so that they never reach
        // a window the user turned to.
        if (!holdsFocus(m_display->connection(), m_display->root(), w)) {
            // Waiting for the focus is allowed only before the first key. Once some keys are out
            // (next > 0), a lost focus ends the run at once, so the rest is not typed if the user
            // comes back later.
            if (tries >= focusTries || next > 0) {
                done(false);
                return;
            }
            QTimer::singleShot(focusTryMs, [again, next, tries] { (*again)(next, tries + 1); });
            return;
        }
        for (qsizetype i = next; i < keys.size(); ++i) {
            const Keystroke& k = keys.at(i);
            if (k.text.isEmpty()) {
                m_eventTap->postKey(k.keyCode, k.modifiers);
            } else if (!m_eventTap->postText(k.text)) {
                m_eventTap->postKey(Key::escape, 0);
                done(false);
                return;
            }
            // A pause ends this call and resumes at the following key with the tries back at 0.
            // With three keys and a pause after the first, key 0 is posted, then the timer starts
            // again at 1, with title and focus checked anew. A pause after the last key is
            // ignored.
            if (k.pauseAfterMs > 0 && i + 1 < keys.size()) {
                QTimer::singleShot(k.pauseAfterMs, [again, i] { (*again)(i + 1, 0); });
                return;
            }
        }
        // Means that everything was posted, not that the window acted on it. An empty list also
        // ends here once the window has the focus.
        done(true);
    };
    // The first try after the request has reached the window manager; the chain holds itself.
    QTimer::singleShot(focusTryMs, [attempt] { (*attempt)(0, 0); });
}

QString X11Backend::applicationIdOf(const QString& wmClass, const QString& fallback)
{
    m_desktop->sync();
    const auto app = appOfClass(*m_desktop, wmClass);
    if (!app) {
        return fallback;
    }
    // Without a desktop entry the id is made from the application's own spelling of its class: a
    // search for "files" that matches "Files" gives "wmclass:Files".
    return app->desktopId.isEmpty() ? QStringLiteral("wmclass:") + app->wmClass : app->desktopId;
}

bool X11Backend::activateApplication(const QString& wmClass)
{
    m_desktop->sync();
    const auto app = appOfClass(*m_desktop, wmClass);
    const xcb_window_t w = app ? m_desktop->mainWindow(app->pid) : 0;
    if (!w) {
        return false;
    }
    m_desktop->activateWindow(w);
    // True says that activation was requested; whether the window got the focus is not checked.
    return true;
}

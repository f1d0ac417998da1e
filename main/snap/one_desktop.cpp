/*
 * Takes full-screen windows of regular applications back to the desktop through the accessibility
 * port. Two paths lead to run(): sweep(), called from outside, acts at once or not at all, while a
 * window report goes through sweepSoon(), which puts the work off until the interval has passed.
 * Both share m_last, the time of the last run, and m_due, which marks a waiting timer. run() ends
 * full screen first and leaves the framing to reframe() on a second timer. Callbacks hold a weak
 * copy of m_alive and do nothing once the object is gone.
 */
#include "main/snap/one_desktop.h"
#include "main/core/shared_instance.h"
#include "platform/port/ax_names.h"

#include "main/core/ax.h"
#include "main/core/settings.h"
#include "platform/port/platform.h"

#include <algorithm>
#include <functional>
#include <memory>

FullScreenSweep& FullScreenSweep::shared()
{
    return SharedInstance<FullScreenSweep>::get("FullScreenSweep");
}

FullScreenSweep::FullScreenSweep(
    Workspace& workspace, Accessibility& accessibility, Screens& screens, Scheduler& scheduler)
    : m_workspace(workspace)
    , m_ax(accessibility)
    , m_screens(screens)
    , m_scheduler(scheduler)
{
    m_reports = m_workspace.observeWindowReports(
        [this, alive = std::weak_ptr<int>(m_alive)](const WindowReport& r) {
            if (!alive.lock()) {
                return;
            }
            const WindowChanges wanted = WindowChange::Opened | WindowChange::State;
            bool changed = !r.applications.isEmpty();
            for (auto it = r.windows.cbegin(); !changed && it != r.windows.cend(); ++it) {
                changed = bool(it.value() & wanted);
            }
            if (changed) {
                sweepSoon();
            }
        });
}

FullScreenSweep::~FullScreenSweep()
{
    if (m_reports) {
        m_workspace.removeObserver(*m_reports);
    }
}

void FullScreenSweep::sweepSoon()
{
    if (m_due || !Settings::oneDesktop()) {
        return;
    }
    m_due = true;
    const double now = m_scheduler.now();
    const double wait = m_last && now >= *m_last ? std::max(0.0, *m_last + interval - now) : 0.0;
    // The timer calls run() and not sweep(), which turns away a call exactly 2 seconds after the
    // last run. m_due is tested again because a run made in the meantime has cleared it and served
    // the report.
    m_scheduler.after(wait, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock() && m_due) {
            run();
        }
    });
}

const QStringList& FullScreenSweep::browsers()
{
    // The Mac's identifiers and the desktop-entry names the same browsers have on Linux.
    // macOS bundle ids beside the Linux desktop-entry ids: the simulated desktop's demo world and the
    // stored lists of a settings file brought from a Mac use them.
    static const QStringList list { QStringLiteral("com.google.Chrome"), QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.microsoft.edgemac"), QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("com.brave.Browser"), QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
        QStringLiteral("chromium"), QStringLiteral("google-chrome"), QStringLiteral("microsoft-edge"),
        QStringLiteral("brave-browser") };
    return list;
}

const QStringList& FullScreenSweep::skip()
{
    // macOS bundle ids beside the Linux ones, as above: the simulated desktop's tests use them.
    static const QStringList list { QStringLiteral("com.apple.QuickTimePlayerX"),
        QStringLiteral("org.videolan.vlc"), QStringLiteral("com.apple.TV"),
        QStringLiteral("com.microsoft.Powerpoint"), QStringLiteral("com.apple.iWork.Keynote"),
        QStringLiteral("com.apple.Photos"), QStringLiteral("vlc"), QStringLiteral("mpv"),
        QStringLiteral("org.gnome.Totem"), QStringLiteral("libreoffice-impress") };
    return list;
}

void FullScreenSweep::sweep()
{
    if (!Settings::oneDesktop()) {
        return;
    }
    const double now = m_scheduler.now();
    // A clock behind the last sweep is a new one (a simulated desktop starts again at 0).
    if (m_last && now >= *m_last && now - *m_last <= interval) {
        return;
    }
    run();
}

void FullScreenSweep::run()
{
    // Cleared before the setting is read: if it stayed set after a run with the setting off,
    // sweepSoon() would turn away every later report.
    m_due = false;
    if (!Settings::oneDesktop()) {
        return;
    }
    m_last = m_scheduler.now();
    for (const AppRef& app : m_workspace.runningApplications()) {
        if (app->activationPolicy() != ActivationPolicy::Regular) {
            continue;
        }
        // An application without an identifier gets an empty one, which neither list holds, so it
        // is swept like any ordinary one.
        const QString id = app->bundleIdentifier().value_or(QString());
        if (skip().contains(id)) {
            continue;
        }
        const AxElement appElement = m_ax.applicationElement(app->processIdentifier());
        m_ax.setMessagingTimeout(appElement, 0.25);
        const bool browser = browsers().contains(id);
        for (const AxElement& window : windows(appElement)) {
            // An attribute that cannot be read counts as not full screen, and the window is left
            // as it is.
            if (Ax::copy(m_ax, window, AxName::fullScreen).value_or(AxValue()).toBoolean() != true) {
                continue;
            }
            if (browser && looksLikeVideo(window)) {
                continue;
            }
            m_ax.setAttribute(window, AxName::fullScreen, AxValue::boolean(false));
            m_scheduler.after(reframeDelay, [this, alive = std::weak_ptr<int>(m_alive), window] {
                if (alive.lock()) {
                    reframe(window);
                }
            });
        }
    }
}

QList<AxElement> FullScreenSweep::windows(const AxElement& app)
{
    QList<AxElement> out;
    // A failed read gives an empty list, so the main and focused windows below can still be found.
    for (const AxValue& v : Ax::windows(m_ax, app).value_or(QList<AxValue>())) {
        if (const std::optional<AxElement> el = v.toElement()) {
            out.append(*el);
        }
    }
    for (const QString& attribute : { AxName::mainWindow, AxName::focusedWindow }) {
        const std::optional<AxElement> el = Ax::element(m_ax, app, attribute);
        if (el && !out.contains(*el)) {
            out.append(*el);
        }
    }
    return out;
}

// Searches depth first with one budget for the whole walk: the visit that brings it to 0 fails,
// and so does each one after it. std::function lets the lambda call itself.
bool FullScreenSweep::hasAddressBar(const AxElement& window)
{
    int budget = 500;
    std::function<bool(const AxElement&, int)> visit = [&](const AxElement& el, int depth) {
        if (--budget <= 0 || depth > 8) {
            return false;
        }
        // Read in two steps: g++ 12 takes the temporary of a one-line value_or for uninitialised.
        const std::optional<AxValue> roleValue = Ax::copy(m_ax, el, AxName::role);
        const QString role = roleValue ? roleValue->toText().value_or(QString()) : QString();
        if (role == AxName::webAreaRole) {
            return false;
        }
        if (role == AxName::textFieldRole || role == AxName::comboBoxRole) {
            return true;
        }
        const QList<AxValue> kids
            = Ax::copy(m_ax, el, AxName::children).value_or(AxValue()).toArray().value_or(QList<AxValue>());
        for (const AxValue& v : kids) {
            const std::optional<AxElement> child = v.toElement();
            if (child && visit(*child, depth + 1)) {
                return true;
            }
        }
        return false;
    };
    return visit(window, 0);
}

bool FullScreenSweep::looksLikeVideo(const AxElement& window)
{
    if (hasAddressBar(window)) {
        return false;
    }
    const std::optional<Rect> f = Ax::frame(m_ax, window);
    // True makes run() leave the window alone, so a window whose frame or screens cannot be read
    // is not touched.
    if (!f) {
        return true;
    }
    const QList<ScreenInfo> list = m_screens.screens();
    if (list.isEmpty()) {
        return true;
    }
    // The first screen of the window's width; else the main one.
    Rect screen = list.first().frame;
    for (const ScreenInfo& s : list) {
        if (s.frame.width() == f->width()) {
            screen = s.frame;
            break;
        }
    }
    // On a screen 1080 high, 1040 is enough and 1039 is not.
    return f->height() >= screen.height() - 40;
}

void FullScreenSweep::reframe(const AxElement& window)
{
    const QList<ScreenInfo> list = m_screens.screens();
    if (list.isEmpty()) {
        return;
    }
    // Screen rectangles count y upwards and window positions downwards, so both conversions
    // subtract from the top of the first screen. With that top at 900 and a visible area from y 70
    // to 875, the window goes to y 25.
    const double top = list.first().frame.maxY();
    // The first screen stays the target when the frame cannot be read or its centre is on no
    // screen.
    const ScreenInfo* target = &list.first();
    if (const std::optional<Rect> f = Ax::frame(m_ax, window)) {
        const Point centre { f->midX(), top - f->midY() };
        for (const ScreenInfo& s : list) {
            if (s.frame.contains(centre)) {
                target = &s;
                break;
            }
        }
    }
    const Rect v = target->visibleFrame;
    Ax::setPosition(m_ax, window, Point { v.minX(), top - v.maxY() });
    Ax::setSize(m_ax, window, Size { v.width(), v.height() });
}

namespace OneDesktop {
// FullScreenSweep holds its ports by reference, so the shared one is asked for only when all four
// exist.
void sweep()
{
    if (hasPlatform() && platform().workspace && platform().accessibility && platform().screens
        && platform().scheduler) {
        FullScreenSweep::shared().sweep();
    }
}
} // namespace OneDesktop

#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/scheduler.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

// Keeps every window on the ordinary desktop while Settings::oneDesktop is on: a window of an
// ordinary application in full screen is taken out of it and, a moment later, framed to the
// visible area of its screen. Video players, presentation programs and a browser's full-screen
// video are left alone. Main thread only.
class FullScreenSweep {
public:
    // The application's, made once with its ports.
    static FullScreenSweep& shared();
    FullScreenSweep(
        Workspace& workspace, Accessibility& accessibility, Screens& screens, Scheduler& scheduler);
    ~FullScreenSweep();
    FullScreenSweep(const FullScreenSweep&) = delete;
    FullScreenSweep& operator=(const FullScreenSweep&) = delete;

    // Acts at most every 2 seconds, on the first call after that. A window that opens or changes
    // state (full screen among them) brings a sweep of its own, as soon as those 2 seconds allow,
    // whether or not anyone calls.
    void sweep();
    // The application's windows, then its main and focused window when they are not among them.
    QList<AxElement> windows(const AxElement& app);
    // A text field or combo box within 8 levels and 500 elements, never inside a web page.
    bool hasAddressBar(const AxElement& window);
    // No address bar and at least as tall as its screen less 40 points (or unreadable).
    bool looksLikeVideo(const AxElement& window);

    static const QStringList& browsers();
    static const QStringList& skip();
    static constexpr double interval = 2;
    static constexpr double reframeDelay = 1.5;

    // Whether these are the ports it acts through.
    bool uses(Workspace* w, Accessibility* a, Screens* s, Scheduler* c) const
    {
        return &m_workspace == w && &m_ax == a && &m_screens == s && &m_scheduler == c;
    }

private:
    void reframe(const AxElement& window);
    void run();
    void sweepSoon();

    Workspace& m_workspace;
    Accessibility& m_ax;
    Screens& m_screens;
    Scheduler& m_scheduler;
    std::optional<double> m_last; // the start of the last sweep that did work
    // A re-frame still waiting when this sweep goes does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::optional<ObserverId> m_reports;
    bool m_due = false; // a sweep for a window's change is waiting
};

// The sweep of the installed platform, from the bar manager's heartbeat.
namespace OneDesktop {
void sweep();
}

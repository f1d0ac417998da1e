#pragma once

#include "accessibility.h"
#include "observers.h"

#include <QFlags>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// How an application pastes from the keyboard: with the platform's paste chord, with
// Control+Shift+V from the clipboard (most terminals), or with Shift+Insert from the primary
// selection (xterm as installed, whose paste keys read no clipboard).
enum class PasteKeys : quint8 { standard, controlShiftV, shiftInsertPrimary };

// One running application. Getters are live: they read the application's present state.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual qint32 processIdentifier() const = 0;
    virtual std::optional<QString> bundleIdentifier() const = 0;
    virtual std::optional<QString> bundlePath() const = 0;
    virtual std::optional<QString> localizedName() const = 0;
    virtual QImage icon() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isTerminated() const = 0;
    virtual bool isActive() const = 0;
    virtual PasteKeys pasteKeys() const { return PasteKeys::standard; }

    // Each returns whether the request was sent; none waits for the application.
    virtual bool activate(bool allWindows = false) = 0;
    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    virtual bool terminate() = 0;
    virtual bool forceTerminate() = 0;
};

using AppRef = std::shared_ptr<RunningApplication>;

enum class WorkspaceEvent {
    DidLaunchApplication,
    DidActivateApplication,
    DidTerminateApplication,
    DidHideApplication,
    DidUnhideApplication,
    ScreensDidSleep,
    ScreensDidWake,
    SessionDidResignActive,
    SessionDidBecomeActive,
    ActiveSpaceDidChange,
};

// What changed of one window. State: minimised, full screen, maximised, focused, its place in the
// stacking order, or what kind of window it is. Attention: whether it asks the user to look at it.
enum class WindowChange : quint8 {
    Opened = 1,
    Title = 2,
    Icon = 4,
    State = 8,
    Geometry = 16,
    Gone = 32,
    Attention = 64,
};
Q_DECLARE_FLAGS(WindowChanges, WindowChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowChanges)

// One burst of changes of other applications' windows, window by window.
struct WindowReport {
    // Each window that changed, once, with everything that changed of it.
    QHash<AxElement, WindowChanges> windows;
    // Applications whose windows changed in a way the backend cannot tell window by window.
    QList<qint32> applications;
    // Of the windows whose Attention changed, those that ask for it now; the others stopped.
    QSet<AxElement> asking;

    bool isEmpty() const { return windows.isEmpty() && applications.isEmpty(); }
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // In the system's order.
    virtual QList<AppRef> runningApplications() = 0;
    virtual AppRef frontmostApplication() = 0;
    virtual AppRef applicationWithPid(qint32 pid) = 0;
    // This process's own id, as the shell compares it with the running applications'.
    virtual qint32 ownPid() = 0;

    // The observer runs on the main queue; the application is null for events without one.
    virtual ObserverId observe(WorkspaceEvent event, std::function<void(const AppRef&)> handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;

    // Reports on the main queue which applications' windows changed (opened, closed, retitled,
    // moved, minimised, focused, restacked), by process id; a burst of changes comes as one
    // report. Removed with removeObserver(). Nothing when the backend cannot tell: whoever shows
    // windows then has to look for itself.
    virtual std::optional<ObserverId> observeWindowChanges(
        std::function<void(const QList<qint32>& pids)> handler)
    {
        Q_UNUSED(handler);
        return std::nullopt;
    }

    // The same changes told window by window, each burst as one report on the main queue: every
    // change the report above names by application is in it, by window where the backend can tell.
    // Removed with removeObserver(). Nothing when the backend cannot tell.
    virtual std::optional<ObserverId> observeWindowReports(std::function<void(const WindowReport&)> handler)
    {
        Q_UNUSED(handler);
        return std::nullopt;
    }
};

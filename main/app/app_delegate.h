#pragma once

// main/app: the program and its lifecycle, the one folder that knows every subsystem.
//
// Owns: main.cpp and malvoryMain (entry.h: the flags, the reports, normalStart), the lifecycle
// (AppDelegate: one running copy, the start-up steps in a fixed order, stop signals, tear-down),
// the long-lived instances made with the platform's ports (ShellInstances, shell_instances.h),
// and the wiring that hands each subsystem the running shell of the others: wireInputTargets and
// handBarsToSnapping (app_delegate.cpp), wireShortcuts (shortcut_wiring.h), wireStartTools
// (start_tools.h), shellSwitcherDeps (switcher_deps.h), wireFilmShell (film_shell.h), the settings
// window's Shell (entry.cpp). startup.order lists the functions that run while the shell starts
// and idles, which the link puts side by side (tools/order-startup writes it).
//
// Entry points: malvoryMain; AppDelegate::makeInstances, applicationDidFinishLaunching,
// startFeatures (steps in startOrder()), tearDown, stopHandler; ShellInstances::makeOnDemand for
// tests and benchmarks, which install one simulated desktop after another.
//
// Ports: the Platform record as a whole, handed to each subsystem's set of ports; itself it asks
// OtherCopies, StopSignals, SystemLog, ProcessMemory, SettingsStore, Workspace, Scheduler,
// Accessibility, FileManager and DistributedNotifications (film mode).
//
// Tests: tests/entry (arguments, lifecycle, the start-up order, film mode, the session bus);
// tests/x11/x11_program_test.cpp, x11_shell_test.cpp and x11_report_test.cpp run the built program
// on the test desktop.
//
// Must not: be included by any other folder of main/ (tools/include-graph fails on it); include a
// backend (platform/sim, linux, x11) or a window-system header: the backend is picked and assembled
// in platform/<name>/platform.cpp.

#include "platform/port/workspace.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class ShellInstances;
struct Platform;

// The application's lifecycle: one running copy, every component started once in a fixed order,
// stop signals and quit turned into a clean end, bars brought back on reopen. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // Makes the long-lived instances of the shell with the platform's ports, before anything runs;
    // tearDown ends them.
    void makeInstances(Platform& platform);
    // Launching has finished: other copies are asked to quit (the main loop keeps running while
    // they go, at most 3 s), then the features start, then the update watcher.
    void applicationDidFinishLaunching();
    // Starts every component in startOrder(); only the first call does anything. kReleaseAfterStart
    // seconds later, the memory start-up freed goes back to the system.
    void startFeatures();
    static constexpr double kReleaseAfterStart = 3.0;
    // SIGTERM, SIGINT and SIGHUP run stopHandler on the main queue from now on.
    static void watchForKillSignals();
    // The program quits normally.
    void applicationWillTerminate();
    // After the main loop has ended, before the application object goes: the bars stop and every
    // window they own is deleted, then the long-lived instances go in the reverse order of their
    // making, so nothing of them outlives the connection to the display.
    void tearDown();
    // The user opened the program again while it runs: every bar comes forward and redraws in full.
    // Always false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Writes the stop line to the system log, puts the settings on disk, clears the key remapping,
    // releases "always on" and ends the program with status 0.
    static void stopHandler(int signal);

    // The names of the start-up steps, in the order startFeatures runs them.
    static const QStringList& startOrder();
    // For tests: called with each step's name just before the step runs.
    static inline std::function<void(const QString& step)> stepObserver;
    // How the stop handler ends the program; by default the main loop ends with the status and the
    // process follows.
    static inline std::function<void(int status)> exitProcess;

    bool featuresStarted() const { return m_featuresStarted; }

private:
    void quitOtherCopies(std::function<void()> then);

    bool m_featuresStarted = false;
    std::unique_ptr<ShellInstances> m_instances;
};

class BarManager;

// Snapping sees the bars only as the application hands them over: the first bar of manager, after
// every rebuild, to the snapper of the installed platform.
void handBarsToSnapping(BarManager& manager);

// The role of the program among applications. Accessory: its windows are tool windows that no task
// list shows; regular (film mode): ordinary windows. setActivationPolicy applies it to every top-level
// window made from then on.
ActivationPolicy activationPolicy();
void setActivationPolicy(ActivationPolicy policy);

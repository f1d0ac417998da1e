#pragma once

#include "platform/port/platform.h"

#include <QList>
#include <QStringList>

#include <functional>

// The long-lived instances behind every `Type::shared()` that works with ports, made once by the
// application from its platform's ports, in a fixed order (the window actions and snapping first,
// as later ones use them), and torn down in the reverse order when this goes. A tool run (a report
// or check, which may have no display) gets only the first ones, which make no window: the window
// actions, snapping and the bar manager's window list. Main thread only.
class ShellInstances {
public:
    explicit ShellInstances(Platform& platform, PlatformUse use = PlatformUse::Shell);
    ~ShellInstances();
    ShellInstances(const ShellInstances&) = delete;
    ShellInstances& operator=(const ShellInstances&) = delete;

    // The class names in the order they are made.
    static const QStringList& order(PlatformUse use = PlatformUse::Shell);

    // For tests, which install one simulated desktop after another: from now on each
    // `Type::shared()` is made by the same makers for the installed platform when first asked for
    // (see SharedInstance).
    static void makeOnDemand();

private:
    template <typename T> void make(Platform& platform);

    QList<std::function<void()>> m_undo; // newest first
};

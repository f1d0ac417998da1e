#pragma once

#include <QString>

#include <optional>

// The system's own tools that the power menu and the set-up checklist offer.
enum class UtilityApp {
    activityMonitor, // the system monitor
    terminal,
    diskUtility,
    console, // the log viewer
    systemInformation,
    systemSettings, // the desktop's settings
    fileManager,
    // The desktop's settings tools for one job each.
    windowManagerSettings,
    mouseSettings,
    keyboardSettings,
    powerSettings,
};

class UtilityApps {
public:
    virtual ~UtilityApps() = default;
    // This system's counterpart, as an application path the application catalogue launches and
    // draws; nothing when none is installed.
    virtual std::optional<QString> counterpart(UtilityApp app) = 0;
};

#pragma once

// Places in the system's own settings and tools that the tray links to.
enum class SystemLink {
    NetworkSettings,
    BatterySettings,
    Bluetooth,
    Focus,
    NightShift,
    ScreenshotTool,
    Weather,
    Calendar,
    TaskManager,
};

class SystemLinks {
public:
    virtual ~SystemLinks() = default;
    // Whether this machine has something to open for the link.
    virtual bool available(SystemLink link) = 0;
    // False when there was nothing to open.
    virtual bool open(SystemLink link) = 0;
};

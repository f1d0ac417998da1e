#pragma once

#include "main/core/window_model.h"
#include "main/snap/snap_geometry.h"
#include "main/switch/other_desktops.h"
#include "main/switch/switch_thumbs.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class AppCatalogue;
class EventTap;
class Desktops;
class WindowCapture;
class FileActions;
class Scheduler;
class Screens;
struct Platform;

// What the switcher needs of the rest of the shell; the ports come from the platform.
struct SwitcherDeps {
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    Screens* screens = nullptr;
    Desktops* desktops = nullptr; // null: a window on another desktop is only raised
    WindowCapture* capture = nullptr; // null: tiles without window images
    Scheduler* scheduler = nullptr;
    AppCatalogue* catalogue = nullptr; // null: no launch candidates, nothing launched
    FileActions* files = nullptr; // null: dropped files are not opened
    EventTap* tap = nullptr; // null: a click elsewhere does not close the switcher
    OtherDesktops* otherDesktops = nullptr;
    SwitchThumbs* thumbs = nullptr;
    std::function<QList<WinItemRef>()> windows; // the bar's window list, first-seen order
    std::function<void()> refreshSoon;
    std::function<QSet<QString>()> filmHide;
    std::function<QList<QString>()> installedApps; // paths the bar knows
    std::function<Point()> mouseLocation; // interface coordinates
    std::function<void(const AxElement&, SnapZone)> snap;
    bool makePanel = true; // false: logic only (the report)
    // The ports of a platform; nothing else of the shell (no window list). The running shell's,
    // with the bar's window list, are made in main/app (shellSwitcherDeps).
    static SwitcherDeps of(const Platform& platform);
};

#pragma once

#include "main/core/setting_choices.h"

// Every setting the program stores, named once. Each entry is X(kind, name, Name, extras): the row's
// kind, the name its accessors and Settings::Id take (the defaults key unless extras says otherwise),
// the name as it reads in a setter, and what the row holds beyond its kind. The store's rows, the
// ids and the typed accessors are all made from these lists, so a misspelt setting does not compile.
//
// extras is one of:
//   plain()                          nothing more
//   keyed("key"[, extras])           stored under another key than its name
//   number(default, min, max, small) a number with its read limits and its value while smallBar is on
//   choice(Choice::E::value)         one of enum E's values (setting_choices.h), stored as an integer
//                                    held within 0...count-1; value while absent
//   colour(red, green, blue)         the default colour, sRGB components 0...1
//   listOf(defaults)                 a list with its value while absent
//   keyboardDefault()                the keyboard layout's value while absent, by the machine

// The store's settings, in the order the store declares them; each has a getter and a setter in
// Settings (openAtLogin's are written by hand: it lives with the login-item service).
#define MALVORY_STORE_SETTINGS(X)                                                                            \
    X(Number, barHeight, BarHeight, number(44.0, 32.0, 64.0, 32.0))                                          \
    X(OffSwitch, smallBar, SmallBar, plain())                                                                \
    X(Number, iconSize, IconSize, number(30.0, 18.0, 44.0, 20.0))                                            \
    X(Number, opacity, Opacity, number(1.0, 0.3, 1.0, {}))                                                   \
    X(Colour, barColor, BarColor, colour(0.0, 0.0, 0.0))                                                     \
    X(Number, colorStrength, ColorStrength, number(0.0, {}, {}, {}))                                         \
    X(OffSwitch, showTitles, ShowTitles, plain())                                                            \
    X(OnSwitch, allMonitors, AllMonitors, plain())                                                           \
    X(OnSwitch, showMeters, ShowMeters, plain())                                                             \
    X(OnSwitch, malvorLogo, MalvorLogo, plain())                                                             \
    X(OnSwitch, groupByApp, GroupByApp, plain())                                                             \
    X(OnSwitch, previews, Previews, plain())                                                                 \
    X(OnSwitch, clickList, ClickList, plain())                                                               \
    X(OnSwitch, badges, Badges, plain())                                                                     \
    X(OnSwitch, confirmQuit, ConfirmQuit, plain())                                                           \
    X(OnSwitch, attentionFlash, AttentionFlash, plain())                                                     \
    X(OnSwitch, windowCount, WindowCount, plain())                                                           \
    X(OnSwitch, showDesktop, ShowDesktop, plain())                                                           \
    X(OffSwitch, oneDesktop, OneDesktop, plain())                                                            \
    X(OnSwitch, keepAboveBar, KeepAboveBar, plain())                                                         \
    X(OnSwitch, snapping, Snapping, plain())                                                                 \
    X(OnSwitch, snapAssist, SnapAssist, plain())                                                             \
    X(OnSwitch, wheelZoom, WheelZoom, plain())                                                               \
    X(OffSwitch, windowsWheel, WindowsWheel, plain())                                                        \
    X(OffSwitch, mouseSideButtons, MouseSideButtons, plain())                                                \
    X(OnSwitch, screenshotCopy, ScreenshotCopy, plain())                                                     \
    X(OffSwitch, screenshotShrink, ScreenshotShrink, plain())                                                \
    X(OffSwitch, screenshotMarkup, ScreenshotMarkup, plain())                                                \
    X(LoginItem, openAtLogin, OpenAtLogin, plain())                                                          \
    X(OnSwitch, trayScreenshot, TrayScreenshot, plain())                                                     \
    X(OnSwitch, trayWifi, TrayWifi, plain())                                                                 \
    X(OnSwitch, trayVolume, TrayVolume, plain())                                                             \
    X(OnSwitch, trayBattery, TrayBattery, plain())                                                           \
    X(OnSwitch, altTab, AltTab, plain())                                                                     \
    X(OnSwitch, winD, WinD, plain())                                                                         \
    X(OnSwitch, fileCut, FileCut, keyed("finderCut"))                                                        \
    X(OnSwitch, clipboardHistory, ClipboardHistory, plain())                                                 \
    X(OnSwitch, typingKeys, TypingKeys, plain())                                                             \
    X(OnSwitch, fileManagerKeys, FileManagerKeys, keyed("finderKeys"))                                       \
    X(OffSwitch, addressBar, AddressBar, keyed("finderAddressBar"))                                          \
    X(OnSwitch, winShortcuts, WinShortcuts, plain())                                                         \
    X(OnSwitch, shakeMinimize, ShakeMinimize, plain())                                                       \
    X(Integer, titleBarAction, TitleBarAction, plain())                                                      \
    X(OnSwitch, snapLayouts, SnapLayouts, plain())                                                           \
    X(OnSwitch, jumpLists, JumpLists, plain())                                                               \
    X(OnSwitch, volumeScroll, VolumeScroll, plain())                                                         \
    X(OffSwitch, weather, Weather, plain())                                                                  \
    X(Text, weatherCity, WeatherCity, plain())                                                               \
    X(Fahrenheit, fahrenheit, Fahrenheit, plain())                                                           \
    X(OffSwitch, fileManagerAsFolder, FileManagerAsFolder, keyed("finderAsFolder"))                          \
    X(Colour, fileManagerColor, FileManagerColor, keyed("finderColor", colour(1.0, 0.8, 0.15)))              \
    X(OffSwitch, awakeButton, AwakeButton, plain())                                                          \
    X(OffSwitch, clockSecondZone, ClockSecondZone, plain())                                                  \
    X(Text, secondZone, SecondZone, plain())                                                                 \
    X(OffSwitch, centerIcons, CenterIcons, plain())                                                          \
    X(OffSwitch, autoHide, AutoHide, plain())                                                                \
    X(OffSwitch, barTop, BarTop, plain())                                                                    \
    X(OffSwitch, winNumbers, WinNumbers, plain())                                                            \
    X(OffSwitch, middleClick, MiddleClick, plain())                                                          \
    X(OffSwitch, taskView, TaskView, plain())                                                                \
    X(OffSwitch, searchBox, SearchBox, plain())                                                              \
    X(OffSwitch, startRecent, StartRecent, plain())                                                          \
    X(OnSwitch, calculator, Calculator, plain())                                                             \
    X(OffSwitch, quickSettings, QuickSettings, plain())                                                      \
    X(List, startPins, StartPins, plain())                                                                   \
    X(OnSwitch, runDialog, RunDialog, plain())                                                               \
    X(OnSwitch, startWebSearch, StartWebSearch, plain())                                                     \
    X(OnSwitch, dragHover, DragHover, plain())                                                               \
    /* "workspaces" holds the saved workspaces themselves */                                                 \
    X(OnSwitch, workspaces, Workspaces, keyed("workspacesEnabled"))                                          \
    X(OnSwitch, taskManager, TaskManager, plain())                                                           \
    X(Integer, searchEngine, SearchEngine, plain())                                                          \
    X(Integer, keyLayout, KeyLayout, keyboardDefault())                                                      \
    X(OnSwitch, winKeyStart, WinKeyStart, plain())                                                           \
    X(List, appOrder, AppOrder, plain())

// The switcher's settings, every key beginning "sw"; SwitcherPrefs reads and writes them. Each key
// slot 0...2 has its preset key (the slot's own by default, 3 its custom key), the custom key's code
// and name, and the windows it lists.
#define MALVORY_SWITCHER_SETTINGS(X)                                                                         \
    X(Integer, swDesktops, SwDesktops, choice(Choice::Desktops::current))                                    \
    X(Integer, swScreens, SwScreens, choice(Choice::Screens::every))                                         \
    X(Integer, swMinimized, SwMinimized, choice(Choice::Showing::showLast))                                  \
    X(Integer, swHidden, SwHidden, choice(Choice::Showing::show))                                            \
    X(Integer, swFullScreen, SwFullScreen, choice(Choice::Showing::show))                                    \
    X(Integer, swNoWindow, SwNoWindow, choice(Choice::NoWindow::hide))                                       \
    X(Integer, swOrder, SwOrder, choice(Choice::Order::recent))                                              \
    X(Integer, swStyle, SwStyle, choice(Choice::Style::previews))                                            \
    X(Integer, swSize, SwSize, choice(Choice::Size::automatic))                                              \
    X(Integer, swTheme, SwTheme, choice(Choice::Theme::dark))                                                \
    X(Integer, swLabel, SwLabel, choice(Choice::Label::title))                                               \
    X(OffSwitch, swStay, SwStay, plain())                                                                    \
    X(OnSwitch, swPause, SwPause, plain())                                                                   \
    X(OffSwitch, swPeek, SwPeek, plain())                                                                    \
    X(OffSwitch, swHover, SwHover, plain())                                                                  \
    X(List, swPassApps, SwPassApps, listOf(passThroughDefaults()))                                           \
    X(List, swLeftOut, SwLeftOut, plain())                                                                   \
    X(OnSwitch, swAppShortcut, SwAppShortcut, plain())                                                       \
    X(OffSwitch, swShortcut3, SwShortcut3, plain())                                                          \
    X(Integer, swKey0, SwKey0, choice(Choice::SlotKey::tab))                                                 \
    X(KeyCode, swKeyCode0, SwKeyCode0, plain())                                                              \
    X(Text, swKeyName0, SwKeyName0, plain())                                                                 \
    X(Integer, swScope0, SwScope0, choice(Choice::Scope::all))                                               \
    X(Integer, swKey1, SwKey1, choice(Choice::SlotKey::grave))                                               \
    X(KeyCode, swKeyCode1, SwKeyCode1, plain())                                                              \
    X(Text, swKeyName1, SwKeyName1, plain())                                                                 \
    X(Integer, swScope1, SwScope1, choice(Choice::Scope::frontApp))                                          \
    X(Integer, swKey2, SwKey2, choice(Choice::SlotKey::backslash))                                           \
    X(KeyCode, swKeyCode2, SwKeyCode2, plain())                                                              \
    X(Text, swKeyName2, SwKeyName2, plain())                                                                 \
    X(Integer, swScope2, SwScope2, choice(Choice::Scope::thisDesktop))

// What the bar keeps between runs: its pins and the always-on choice.
#define MALVORY_BAR_STATE_SETTINGS(X)                                                                        \
    X(List, pins, Pins, keyed("pinnedFolders"))                                                              \
    X(BoolOnly, alwaysOn, AlwaysOn, plain())

#pragma once

#include "main/core/setting_choices.h"

// Every setting the program stores, named once. Each entry is X(kind, name, Name, change, extras): the
// row's kind, the name its accessors and Settings::Id take (the defaults key unless extras says
// otherwise), the name as it reads in a setter, what the bars do when the settings window changes it
// (Settings::Change), and what the row holds beyond its kind. The store's rows, the ids and the typed
// accessors are all made from these lists, so a misspelt setting does not compile.
//
// change is one of:
//   Nothing   no bar shows it: its readers take it when they use it
//   Repaint   the bar's background colours
//   Relayout  what the bar's views show and their sizes; its windows stay
//   Tray      the tray is made again, then as Relayout
//   Rebuild   every bar is made again: how many bars, the edge they stand on, hiding and its timer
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
    X(Number, barHeight, BarHeight, Relayout, number(44.0, 32.0, 64.0, 32.0))                                \
    X(OffSwitch, smallBar, SmallBar, Relayout, plain())                                                      \
    X(Number, iconSize, IconSize, Relayout, number(30.0, 18.0, 44.0, 20.0))                                  \
    X(Number, opacity, Opacity, Repaint, number(1.0, 0.3, 1.0, {}))                                          \
    X(Colour, barColor, BarColor, Repaint, colour(0.0, 0.0, 0.0))                                            \
    X(Number, colorStrength, ColorStrength, Repaint, number(0.0, {}, {}, {}))                                \
    X(OffSwitch, showTitles, ShowTitles, Relayout, plain())                                                  \
    X(OnSwitch, allMonitors, AllMonitors, Rebuild, plain())                                                  \
    X(OnSwitch, showMeters, ShowMeters, Tray, plain())                                                       \
    X(OnSwitch, malvorLogo, MalvorLogo, Relayout, plain())                                                   \
    X(OnSwitch, groupByApp, GroupByApp, Relayout, plain())                                                   \
    X(OnSwitch, previews, Previews, Nothing, plain())                                                        \
    X(OnSwitch, clickList, ClickList, Nothing, plain())                                                      \
    X(OnSwitch, badges, Badges, Relayout, plain())                                                           \
    X(OnSwitch, confirmQuit, ConfirmQuit, Nothing, plain())                                                  \
    X(OnSwitch, attentionFlash, AttentionFlash, Relayout, plain())                                           \
    X(OnSwitch, windowCount, WindowCount, Relayout, plain())                                                 \
    X(OnSwitch, showDesktop, ShowDesktop, Relayout, plain())                                                 \
    X(OffSwitch, oneDesktop, OneDesktop, Nothing, plain())                                                   \
    X(OnSwitch, keepAboveBar, KeepAboveBar, Relayout, plain())                                               \
    X(OnSwitch, snapping, Snapping, Nothing, plain())                                                        \
    X(OnSwitch, snapAssist, SnapAssist, Nothing, plain())                                                    \
    X(OnSwitch, wheelZoom, WheelZoom, Nothing, plain())                                                      \
    X(OffSwitch, windowsWheel, WindowsWheel, Nothing, plain())                                               \
    X(OffSwitch, mouseSideButtons, MouseSideButtons, Nothing, plain())                                       \
    X(OnSwitch, screenshotCopy, ScreenshotCopy, Nothing, plain())                                            \
    X(OffSwitch, screenshotShrink, ScreenshotShrink, Nothing, plain())                                       \
    X(OffSwitch, screenshotMarkup, ScreenshotMarkup, Nothing, plain())                                       \
    X(LoginItem, openAtLogin, OpenAtLogin, Nothing, plain())                                                 \
    X(OnSwitch, trayScreenshot, TrayScreenshot, Tray, plain())                                               \
    X(OnSwitch, trayWifi, TrayWifi, Tray, plain())                                                           \
    X(OnSwitch, trayVolume, TrayVolume, Tray, plain())                                                       \
    X(OnSwitch, trayBattery, TrayBattery, Tray, plain())                                                     \
    X(OnSwitch, altTab, AltTab, Nothing, plain())                                                            \
    X(OnSwitch, winD, WinD, Nothing, plain())                                                                \
    X(OnSwitch, fileCut, FileCut, Nothing, keyed("finderCut"))                                               \
    X(OnSwitch, clipboardHistory, ClipboardHistory, Tray, plain())                                           \
    X(OnSwitch, typingKeys, TypingKeys, Nothing, plain())                                                    \
    X(OnSwitch, fileManagerKeys, FileManagerKeys, Nothing, keyed("finderKeys"))                              \
    X(OffSwitch, addressBar, AddressBar, Nothing, keyed("finderAddressBar"))                                 \
    X(OnSwitch, winShortcuts, WinShortcuts, Nothing, plain())                                                \
    X(OnSwitch, shakeMinimize, ShakeMinimize, Nothing, plain())                                              \
    X(Integer, titleBarAction, TitleBarAction, Nothing, plain())                                             \
    X(OnSwitch, snapLayouts, SnapLayouts, Nothing, plain())                                                  \
    X(OnSwitch, jumpLists, JumpLists, Nothing, plain())                                                      \
    X(OnSwitch, volumeScroll, VolumeScroll, Nothing, plain())                                                \
    X(OffSwitch, weather, Weather, Tray, plain())                                                            \
    X(Text, weatherCity, WeatherCity, Nothing, plain())                                                      \
    X(Fahrenheit, fahrenheit, Fahrenheit, Nothing, plain())                                                  \
    X(OffSwitch, fileManagerAsFolder, FileManagerAsFolder, Relayout, keyed("finderAsFolder"))                \
    X(Colour, fileManagerColor, FileManagerColor, Relayout, keyed("finderColor", colour(1.0, 0.8, 0.15)))    \
    X(OffSwitch, awakeButton, AwakeButton, Tray, plain())                                                    \
    X(OffSwitch, clockSecondZone, ClockSecondZone, Relayout, plain())                                        \
    X(Text, secondZone, SecondZone, Relayout, plain())                                                       \
    X(OffSwitch, centerIcons, CenterIcons, Relayout, plain())                                                \
    X(OffSwitch, autoHide, AutoHide, Rebuild, plain())                                                       \
    X(OffSwitch, barTop, BarTop, Rebuild, plain())                                                           \
    X(OffSwitch, winNumbers, WinNumbers, Nothing, plain())                                                   \
    X(OffSwitch, middleClick, MiddleClick, Nothing, plain())                                                 \
    X(OffSwitch, taskView, TaskView, Relayout, plain())                                                      \
    X(OffSwitch, searchBox, SearchBox, Relayout, plain())                                                    \
    X(OffSwitch, startRecent, StartRecent, Nothing, plain())                                                 \
    X(OnSwitch, calculator, Calculator, Nothing, plain())                                                    \
    X(OffSwitch, quickSettings, QuickSettings, Tray, plain())                                                \
    X(List, startPins, StartPins, Nothing, plain())                                                          \
    X(OnSwitch, runDialog, RunDialog, Nothing, plain())                                                      \
    X(OnSwitch, startWebSearch, StartWebSearch, Nothing, plain())                                            \
    X(OnSwitch, dragHover, DragHover, Nothing, plain())                                                      \
    /* "workspaces" holds the saved workspaces themselves */                                                 \
    X(OnSwitch, workspaces, Workspaces, Nothing, keyed("workspacesEnabled"))                                 \
    X(OnSwitch, taskManager, TaskManager, Nothing, plain())                                                  \
    X(Integer, searchEngine, SearchEngine, Nothing, plain())                                                 \
    X(Integer, keyLayout, KeyLayout, Nothing, keyboardDefault())                                             \
    X(OnSwitch, winKeyStart, WinKeyStart, Nothing, plain())                                                  \
    X(List, appOrder, AppOrder, Relayout, plain())

// The switcher's settings, every key beginning "sw"; SwitcherPrefs reads and writes them. Each key
// slot 0...2 has its preset key (the slot's own by default, 3 its custom key), the custom key's code
// and name, and the windows it lists.
#define MALVORY_SWITCHER_SETTINGS(X)                                                                         \
    X(Integer, swDesktops, SwDesktops, Nothing, choice(Choice::Desktops::current))                           \
    X(Integer, swScreens, SwScreens, Nothing, choice(Choice::Screens::every))                                \
    X(Integer, swMinimized, SwMinimized, Nothing, choice(Choice::Showing::showLast))                         \
    X(Integer, swHidden, SwHidden, Nothing, choice(Choice::Showing::show))                                   \
    X(Integer, swFullScreen, SwFullScreen, Nothing, choice(Choice::Showing::show))                           \
    X(Integer, swNoWindow, SwNoWindow, Nothing, choice(Choice::NoWindow::hide))                              \
    X(Integer, swOrder, SwOrder, Nothing, choice(Choice::Order::recent))                                     \
    X(Integer, swStyle, SwStyle, Nothing, choice(Choice::Style::previews))                                   \
    X(Integer, swSize, SwSize, Nothing, choice(Choice::Size::automatic))                                     \
    X(Integer, swTheme, SwTheme, Nothing, choice(Choice::Theme::dark))                                       \
    X(Integer, swLabel, SwLabel, Nothing, choice(Choice::Label::title))                                      \
    X(OffSwitch, swStay, SwStay, Nothing, plain())                                                           \
    X(OnSwitch, swPause, SwPause, Nothing, plain())                                                          \
    X(OffSwitch, swPeek, SwPeek, Nothing, plain())                                                           \
    X(OffSwitch, swHover, SwHover, Nothing, plain())                                                         \
    X(List, swPassApps, SwPassApps, Nothing, listOf(passThroughDefaults()))                                  \
    X(List, swLeftOut, SwLeftOut, Nothing, plain())                                                          \
    X(OnSwitch, swAppShortcut, SwAppShortcut, Nothing, plain())                                              \
    X(OffSwitch, swShortcut3, SwShortcut3, Nothing, plain())                                                 \
    X(Integer, swKey0, SwKey0, Nothing, choice(Choice::SlotKey::tab))                                        \
    X(KeyCode, swKeyCode0, SwKeyCode0, Nothing, plain())                                                     \
    X(Text, swKeyName0, SwKeyName0, Nothing, plain())                                                        \
    X(Integer, swScope0, SwScope0, Nothing, choice(Choice::Scope::all))                                      \
    X(Integer, swKey1, SwKey1, Nothing, choice(Choice::SlotKey::grave))                                      \
    X(KeyCode, swKeyCode1, SwKeyCode1, Nothing, plain())                                                     \
    X(Text, swKeyName1, SwKeyName1, Nothing, plain())                                                        \
    X(Integer, swScope1, SwScope1, Nothing, choice(Choice::Scope::frontApp))                                 \
    X(Integer, swKey2, SwKey2, Nothing, choice(Choice::SlotKey::backslash))                                  \
    X(KeyCode, swKeyCode2, SwKeyCode2, Nothing, plain())                                                     \
    X(Text, swKeyName2, SwKeyName2, Nothing, plain())                                                        \
    X(Integer, swScope2, SwScope2, Nothing, choice(Choice::Scope::thisDesktop))

// What the bar keeps between runs: its pins and the always-on choice.
#define MALVORY_BAR_STATE_SETTINGS(X)                                                                        \
    X(List, pins, Pins, Relayout, keyed("pinnedFolders"))                                                    \
    X(BoolOnly, alwaysOn, AlwaysOn, Nothing, plain())

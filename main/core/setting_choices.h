#pragma once

// The values of the choice settings, by name. The settings files hold them as these integers, in
// this order, so a value is never renumbered; each enum's last member, count, is the number of
// values (the row's read limit).
namespace Choice {

// Which desktops' windows the switcher lists (swDesktops).
enum class Desktops { every, current, count };
// Which screens' windows (swScreens).
enum class Screens { every, inUse, count };
// Minimised windows, windows of hidden applications, full-screen windows (swMinimized, swHidden,
// swFullScreen).
enum class Showing { show, showLast, hide, count };
// Applications with no open window (swNoWindow).
enum class NoWindow { hide, showLast, count };
// The switcher's order (swOrder): most recent first, by opening, by name, by desktop.
enum class Order { recent, opened, name, desktop, count };
// What a tile shows (swStyle).
enum class Style { previews, appIcons, titles, count };
// The panel's size (swSize).
enum class Size { small, medium, large, automatic, count };
// The panel's colours (swTheme): dark, light, or as the system's.
enum class Theme { dark, light, matchSystem, count };
// A tile's label (swLabel): the window title, the application's name, or both.
enum class Label { title, appName, both, count };
// A key slot's key (swKey0...2): one of the three presets, or the slot's custom key.
enum class SlotKey { tab, grave, backslash, custom, count };
// The windows a key slot lists (swScope0...2).
enum class Scope { all, frontApp, otherApps, thisDesktop, thisScreen, count };

} // namespace Choice

#pragma once

#include <QString>

#include <optional>

// The tabbed settings window.
class SettingsWindow {
public:
    static SettingsWindow& shared();
    // Whether every tab's content fits the window; prints one line per tab.
    bool fitCheck();
    // Shows the window on the tab with that English label, or the current tab.
    void show(const std::optional<QString>& tab = std::nullopt);
};

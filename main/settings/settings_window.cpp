#include "main/settings/settings_window.h"

#include <cstdio>

SettingsWindow& SettingsWindow::shared()
{
    static SettingsWindow instance;
    return instance;
}

// The window arrives with its own subsystem; a check of nothing never passes.
bool SettingsWindow::fitCheck()
{
    std::fputs("settings fit check is not available yet\n", stdout);
    return false;
}

void SettingsWindow::show(const std::optional<QString>&)
{
}

#pragma once

#include "platform/port/utility_apps.h"
#include "platform/x11/desktop_entries.h"

#include <QStringList>

// The system's tools among the application entries of the XDG data folders: first the entries of
// known tools (in the order of their list), then an entry of the tool's desktop category. An entry
// whose program is not installed is no counterpart. Read afresh on every question, so a tool
// installed while the shell runs is offered the next time the menu opens.
class XdgUtilityApps final : public UtilityApps {
public:
    explicit XdgUtilityApps(QStringList folders = DesktopEntries::folders());
    std::optional<QString> counterpart(UtilityApp app) override;

    // The counterpart among these entries: its entry's path.
    static std::optional<QString> pick(UtilityApp app, const QList<DesktopEntry>& entries);

private:
    QStringList m_folders;
};

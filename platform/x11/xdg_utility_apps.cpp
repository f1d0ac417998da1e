/*
 * Finds the installed program that fills a given role, such as terminal or file manager, among the
 * desktop entries of a set of folders. counterpart() scans the folders and hands the entries to
 * pick(), which takes the role's rule, tries its known ids in order and then, where the rule names
 * categories, the first entry that fits them. Both ways accept an entry only if installed() finds
 * its program.
 */
#include "platform/x11/xdg_utility_apps.h"

#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

struct Rule {
    QStringList ids; // desktop-entry ids, most wanted first
    QStringList categories; // every one of them is among the entry's; empty: no category fallback
};

Rule rule(UtilityApp app)
{
    switch (app) {
    // Roles without categories accept only the tools listed, and give no counterpart when none of
    // them is installed.
    case UtilityApp::activityMonitor:
        return { { "org.gnome.SystemMonitor", "gnome-system-monitor", "xfce4-taskmanager",
                     "org.xfce.taskmanager", "mate-system-monitor", "org.kde.plasma-systemmonitor",
                     "org.kde.ksysguard", "lxtask", "qps" },
            {} };
    case UtilityApp::terminal:
        return { { "xfce4-terminal", "org.xfce.terminal", "org.gnome.Terminal", "org.gnome.Console",
                     "org.kde.konsole", "lxterminal", "qterminal", "mate-terminal", "debian-xterm", "xterm" },
            { "TerminalEmulator" } };
    case UtilityApp::diskUtility:
        return { { "org.gnome.DiskUtility", "gnome-disks", "org.kde.partitionmanager", "gparted",
                     "org.gnome.baobab" },
            { "System", "Filesystem" } };
    case UtilityApp::console:
        return { { "org.gnome.Logs", "gnome-logs", "org.kde.kjournaldbrowser", "org.kde.ksystemlog",
                     "mate-system-log", "gnome-system-log" },
            {} };
    case UtilityApp::systemInformation:
        return { { "org.hardinfo_project.hardinfo2", "hardinfo2", "hardinfo", "org.kde.kinfocenter",
                     "kinfocenter" },
            {} };
    case UtilityApp::systemSettings:
        return { { "xfce-settings-manager", "org.xfce.settings.manager", "org.gnome.Settings",
                     "gnome-control-center", "systemsettings", "org.kde.systemsettings", "lxqt-config",
                     "mate-control-center", "cinnamon-settings" },
            {} };
    case UtilityApp::fileManager:
        return { { "thunar", "Thunar", "org.xfce.thunar", "org.gnome.Nautilus", "nautilus", "org.kde.dolphin",
                     "pcmanfm", "pcmanfm-qt", "caja", "nemo" },
            { "FileManager" } };
    // Each job's own tool, which comes with the program it sets (xfwm4, xfce4-power-manager).
    case UtilityApp::windowManagerSettings:
        return { { "xfce-wm-settings", "xfwm4-settings" }, {} };
    case UtilityApp::mouseSettings:
        return { { "xfce-mouse-settings", "xfce4-mouse-settings", "gnome-mouse-panel" }, {} };
    case UtilityApp::keyboardSettings:
        return { { "xfce-keyboard-settings", "xfce4-keyboard-settings", "gnome-keyboard-panel" }, {} };
    case UtilityApp::powerSettings:
        return { { "xfce4-power-manager-settings", "gnome-power-panel" }, {} };
    }
    // A value outside the cases gets an empty rule, for which pick() finds nothing.
    return {};
}

// An entry the catalogue can start: its program (TryExec=, else the first word of Exec=) is installed.
bool installed(const DesktopEntry& entry)
{
    QString program = entry.tryExec;
    if (program.isEmpty()) {
        // value(0) gives an empty string when there are no arguments, and the entry then counts as
        // not installed.
        program = DesktopEntries::arguments(entry).value(0);
    }
    if (program.isEmpty()) {
        return false;
    }
    // A name with a slash is a path and is checked as it stands; a bare name is looked up in PATH.
    if (program.contains(u'/')) {
        return QFileInfo(program).isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

XdgUtilityApps::XdgUtilityApps(QStringList folders)
    : m_folders(std::move(folders))
{
}

std::optional<QString> XdgUtilityApps::counterpart(UtilityApp app)
{
    return pick(app, DesktopEntries::scan(m_folders, QLocale().name()));
}

std::optional<QString> XdgUtilityApps::pick(UtilityApp app, const QList<DesktopEntry>& entries)
{
    const Rule r = rule(app);
    for (const QString& id : r.ids) {
        // The ids form the outer loop, so their order decides and not that of the entries: with
        // xterm before org.kde.konsole among the entries, Konsole is still chosen. Entries marked
        // noDisplay are accepted here, unlike in the fallback by category.
        for (const DesktopEntry& e : entries) {
            if (e.id.compare(id, Qt::CaseInsensitive) == 0 && installed(e)) {
                return e.path;
            }
        }
    }
    // Needed before the loop below: all_of is true for an empty list, and the first visible
    // installed entry would be taken whatever it is.
    if (r.categories.isEmpty()) {
        return std::nullopt;
    }
    for (const DesktopEntry& e : entries) {
        // One category is not enough when the rule has two: for diskUtility an entry with System
        // but without Filesystem is passed over.
        const bool inAll = std::all_of(r.categories.begin(), r.categories.end(),
            [&](const QString& c) { return e.categories.contains(c); });
        if (inAll && !e.noDisplay && installed(e)) {
            return e.path;
        }
    }
    return std::nullopt;
}

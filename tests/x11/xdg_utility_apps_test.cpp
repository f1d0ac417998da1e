/*
 * Runs a table of cases, each giving a set of installed desktop entries and the one that should be
 * picked for a utility. For each case the entries are written as real files into a folder of their
 * own, a fresh XdgUtilityApps is built over that folder, and its answer is compared with the full
 * path of the expected file or with none. Exec=true stands for an installed program, as the
 * command true is found on any Unix system.
 */
#include "platform/x11/xdg_utility_apps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Entry {
    const char* file;
    const char* keys; // after Type, Name
};

// expected has to name one of the row's own entries, since it is joined to the folder they were
// written to.
struct Row {
    const char* what;
    UtilityApp app;
    QList<Entry> entries;
    const char* expected; // file name of the counterpart, nullptr for none
};

} // namespace

TEST(XdgUtilityApps, KnownToolsFirstThenTheirCategoryAndOnlyWhenInstalled)
{
    // File names are chosen so that sorting alone gives the wrong answer: aterm comes before
    // xfce4-terminal and org.gnome.Nautilus before thunar, yet the later one is expected.
    const Row rows[] = {
        { "a known terminal before one by category", UtilityApp::terminal,
            { { "aterm.desktop", "Exec=true\nCategories=System;TerminalEmulator;" },
                { "xfce4-terminal.desktop", "Exec=true\nCategories=System;" } },
            "xfce4-terminal.desktop" },
        { "the known one is not installed", UtilityApp::terminal,
            { { "aterm.desktop", "Exec=true\nCategories=System;TerminalEmulator;" },
                { "xfce4-terminal.desktop", "Exec=no-such-program-here\nCategories=System;" } },
            "aterm.desktop" },
        { "TryExec decides", UtilityApp::terminal,
            { { "debian-xterm.desktop", "TryExec=no-such-program-here\nExec=true" } }, nullptr },
        { "the order of the known list", UtilityApp::fileManager,
            { { "org.gnome.Nautilus.desktop", "Exec=true" }, { "thunar.desktop", "Exec=true" } },
            "thunar.desktop" },
        { "a file manager by category", UtilityApp::fileManager,
            { { "files.desktop", "Exec=true\nCategories=Utility;FileManager;" } }, "files.desktop" },
        { "a hidden category match is none", UtilityApp::fileManager,
            { { "files.desktop", "Exec=true\nNoDisplay=true\nCategories=FileManager;" } }, nullptr },
        { "no log viewer by category alone", UtilityApp::console,
            { { "monitor.desktop", "Exec=true\nCategories=System;Monitor;" } }, nullptr },
        { "a known log viewer", UtilityApp::console, { { "org.gnome.Logs.desktop", "Exec=true" } },
            "org.gnome.Logs.desktop" },
        { "disks need both categories", UtilityApp::diskUtility,
            { { "fs.desktop", "Exec=true\nCategories=Filesystem;" },
                { "parted.desktop", "Exec=true\nCategories=GNOME;System;Filesystem;" } },
            "parted.desktop" },
        { "the settings of the desktop", UtilityApp::systemSettings,
            { { "xfce-settings-manager.desktop", "Exec=true" } }, "xfce-settings-manager.desktop" },
        { "a removed entry (Hidden) is none", UtilityApp::activityMonitor,
            { { "gnome-system-monitor.desktop", "Exec=true\nHidden=true" } }, nullptr },
        { "a malformed Exec is none", UtilityApp::systemInformation,
            { { "hardinfo.desktop", "Exec=\"true" } }, nullptr },
        { "nothing installed", UtilityApp::terminal, {}, nullptr },
    };
    for (const Row& r : rows) {
        // Removed at the end of each turn, so no row sees the entries of the one before.
        QTemporaryDir dir;
        const QString folder = dir.path() + "/applications";
        // Made outside the loop over entries: the row with nothing installed gets an existing,
        // empty folder.
        QDir().mkpath(folder);
        for (const Entry& e : r.entries) {
            // Closed, and so written out, at the end of this inner turn, before the lookup reads
            // the folder.
            QFile f(folder + "/" + e.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[Desktop Entry]\nType=Application\nName=Tool\n") + e.keys + "\n");
        }
        const std::optional<QString> found = XdgUtilityApps({ folder }).counterpart(r.app);
        if (r.expected) {
            EXPECT_EQ(found, QFileInfo(folder + "/" + r.expected).absoluteFilePath()) << r.what;
        } else {
            EXPECT_EQ(found, std::nullopt) << r.what;
        }
    }
}

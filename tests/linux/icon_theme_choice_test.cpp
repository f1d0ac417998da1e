#include "platform/linux/icon_theme_choice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool writeSetting(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

// The desktop's running settings daemon first, then its setting files, then Qt's own platform
// theme, then a common theme; a name that is not installed (or names a path) is passed over, and
// hicolor is what is left.
TEST(IconThemeChoice, TheDesktopsInstalledChoiceComesFirstThenACommonThemeThenHicolor)
{
    struct Case {
        const char* what;
        std::optional<QString> xsettings;
        std::optional<QString> files;
        QString qt;
        QStringList installed;
        QString chosen;
    };
    const QList<Case> cases {
        { "the daemon's", "Papirus-Dark", "Tango", "Adwaita", { "Papirus-Dark", "Tango", "Adwaita" },
            "Papirus-Dark" },
        { "the files' without a daemon", {}, "Tango", "breeze", { "Tango", "breeze" }, "Tango" },
        { "Qt's own platform theme's", {}, {}, "breeze", { "breeze", "Adwaita" }, "breeze" },
        { "the daemon's not installed", "Gone", "Tango", "hicolor", { "Tango" }, "Tango" },
        { "a common one", {}, {}, "hicolor", { "oxygen", "breeze" }, "breeze" },
        { "a path is no theme", "../../tmp/x", {}, "hicolor", { "../../tmp/x", "Adwaita" }, "Adwaita" },
        { "none installed", "Gone", "Gone", "", {}, "hicolor" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QSet<QString> installed(c.installed.begin(), c.installed.end());
        EXPECT_EQ(chooseIconTheme({ .xsettings = c.xsettings,
                      .settingFiles = c.files,
                      .qtTheme = c.qt,
                      .installed = [&](const QString& t) { return installed.contains(t); } }),
            c.chosen);
    }
}

// Each desktop's own file is read where that desktop runs, GTK's files elsewhere; a FIFO in a
// setting file's place is passed over at once.
TEST(IconThemeChoice, TheSettingFileOfTheRunningDesktopIsRead)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path();
    const QString config = home + QStringLiteral("/.config");
    ASSERT_TRUE(writeSetting(config + QStringLiteral("/gtk-3.0/settings.ini"),
        "[Settings]\ngtk-theme-name=Adwaita\ngtk-icon-theme-name = Papirus\n"));
    ASSERT_TRUE(writeSetting(config + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xsettings.xml"),
        "<?xml version=\"1.0\"?>\n<channel name=\"xsettings\" version=\"1.0\">\n"
        "  <property name=\"Gtk\" type=\"empty\">\n"
        "    <property name=\"IconThemeName\" type=\"string\" value=\"Wrong\"/>\n  </property>\n"
        "  <property name=\"Net\" type=\"empty\">\n"
        "    <property name=\"ThemeName\" type=\"string\" value=\"Greybird\"/>\n"
        "    <property name=\"IconThemeName\" type=\"string\" value=\"elementary-xfce\"/>\n"
        "  </property>\n</channel>\n"));
    ASSERT_TRUE(writeSetting(
        config + QStringLiteral("/kdeglobals"), "[General]\nTheme=No\n[Icons]\nTheme=breeze-dark\n"));
    EXPECT_EQ(iconThemeOfSettingFiles(config, home, { "XFCE" }), QStringLiteral("elementary-xfce"));
    EXPECT_EQ(iconThemeOfSettingFiles(config, home, { "KDE" }), QStringLiteral("breeze-dark"));
    EXPECT_EQ(iconThemeOfSettingFiles(config, home, { "openbox" }), QStringLiteral("Papirus"));

    QFile::remove(config + QStringLiteral("/gtk-3.0/settings.ini"));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(config + QStringLiteral("/gtk-3.0/settings.ini")).constData(), 0600), 0);
    ASSERT_TRUE(writeSetting(home + QStringLiteral("/.gtkrc-2.0"), "gtk-icon-theme-name=\"Tango\"\n"));
    EXPECT_EQ(iconThemeOfSettingFiles(config, home, {}), QStringLiteral("Tango"));
    QFile::remove(home + QStringLiteral("/.gtkrc-2.0"));
    QFile::remove(config + QStringLiteral("/kdeglobals"));
    QFile::remove(config + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xsettings.xml"));
    EXPECT_EQ(iconThemeOfSettingFiles(config, home, {}), std::nullopt);
}

// The chosen theme is Qt's from then on, and its folders are vetted as any theme's: a theme whose
// index is a FIFO is not taken for installed, and one whose cache is a FIFO has its folder taken out
// of the search, so that no icon lookup blocks.
TEST(IconThemeChoice, TheChosenThemeIsQtsAndItsFoldersAreVetted)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString chosen = QIcon::themeName();
    const QStringList searched = QIcon::themeSearchPaths();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeName(chosen);
        QIcon::setThemeSearchPaths(searched);
    });
    const QString icons = root.filePath(QStringLiteral("icons"));
    ASSERT_TRUE(writeSetting(icons + QStringLiteral("/Daemons/index.theme"), "[Icon Theme]\nName=Daemons\n"));
    ASSERT_TRUE(QDir().mkpath(icons + QStringLiteral("/Piped")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(icons + QStringLiteral("/Piped/index.theme")).constData(), 0600), 0);
    QIcon::setThemeSearchPaths({ icons });
    QIcon::setThemeName(QStringLiteral("hicolor"));

    QStringList skipped;
    const auto note = [&](const QString& folder, const QString&) { skipped << folder; };
    EXPECT_EQ(useDesktopIconTheme(QStringLiteral("Daemons"), note), QStringLiteral("Daemons"));
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Daemons"));
    EXPECT_TRUE(skipped.isEmpty());

    EXPECT_NE(useDesktopIconTheme(QStringLiteral("Piped"), note), QStringLiteral("Piped"));
    EXPECT_NE(QIcon::themeName(), QStringLiteral("Piped"));

    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(icons + QStringLiteral("/Daemons/icon-theme.cache")).constData(), 0600),
        0);
    EXPECT_EQ(useDesktopIconTheme(QStringLiteral("Daemons"), note), QStringLiteral("Daemons"));
    EXPECT_EQ(skipped, QStringList { icons });
    EXPECT_FALSE(QIcon::themeSearchPaths().contains(icons));
}

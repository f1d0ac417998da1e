// The built program's reports on the test desktop, as a user runs them on an X11 session: they
// describe the windows and the screen that are there.
#include "platform/x11/x11_modifier_mapping.h"
#include "private_bus.h"
#include "x11_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

namespace {

struct ReportRun {
    bool finished = false;
    int exitCode = -1;
    QString report;
    QString err;
};

// Runs the program with flag on the test desktop, with a configuration folder of its own (and other
// variables as given); the test program's MALVORY_PLATFORM is not passed on.
ReportRun runReport(const QString& flag, const QString& configHome, const QHash<QString, QString>& more = {})
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("MALVORY_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(rig().display()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    for (auto it = more.cbegin(); it != more.cend(); ++it) {
        env.insert(it.key(), it.value());
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MALVORY_BINARY), { flag, path });
    ReportRun r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        r.report = QString::fromUtf8(f.readAll());
    }
    return r;
}

// The usable area of the screen as the window manager tells it: x, y, width, height.
QList<int> workArea()
{
    QList<int> numbers;
    for (const QString& n : xprop(0, QStringLiteral("_NET_WORKAREA")).split(u',')) {
        numbers << n.trimmed().toInt();
    }
    return numbers.mid(0, 4);
}

} // namespace

TEST(X11Report, TheSwitcherReportListsTheWindowsAndScreenOfThisDesktop)
{
    SKIP_WITHOUT_RIG();
    const QString title = QStringLiteral("malvory report probe");
    pid_t pid = 0;
    ASSERT_NE(startWindow({ "xterm", "-T", title.toStdString(), "-geometry", "80x24+100+100" }, &pid), 0u);
    QTemporaryDir config;
    const ReportRun r = runReport(QStringLiteral("--switcher-report"), config.path());
    ::kill(pid, SIGTERM);
    waitUntil([&] { return rig().clientEnded(pid); });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(r.report.startsWith(QStringLiteral("Malvory switcher report\n"))) << r.report.toStdString();

    // The xterm is in the full list, by its title; nothing of the simulated demo desktop is.
    const QRegularExpression listed(QStringLiteral("\n  \\d+\\. \\[\\d+\\] ")
        + QRegularExpression::escape(title) + QStringLiteral("  \\("));
    EXPECT_TRUE(listed.match(r.report).hasMatch()) << r.report.toStdString();
    for (const char* demo : { "Safari", "Mail", "Finder" }) {
        EXPECT_FALSE(r.report.contains(QString::fromUtf8(demo))) << demo << "\n" << r.report.toStdString();
    }

    // The tiles that fit are counted on this desktop's screen: previews of each size on its usable area.
    const QList<int> area = workArea();
    ASSERT_EQ(area.size(), 4);
    QString previews = QStringLiteral("style 0:");
    const int widths[] = { 132, 170, 220, 290 };
    const int heights[] = { 118, 140, 170, 210 };
    for (int i = 0; i < 4; ++i) {
        const int perRow = std::max(1, (area[2] - 80) / (widths[i] + 10));
        const int rows = std::max(1, (area[3] - 68) / (heights[i] + 10));
        previews += QStringLiteral(" preset %1 fits %2").arg(i - 1).arg(perRow * rows);
    }
    EXPECT_TRUE(r.report.contains(QLatin1Char('\n') + previews + QLatin1Char('\n')))
        << previews.toStdString() << "\n"
        << r.report.toStdString();
}

TEST(X11Report, TheAddressBarReportLooksAtThisDesktop)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir config;
    const ReportRun r = runReport(QStringLiteral("--addressbar-report"), config.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // No file manager runs on the test desktop (the simulated one has a window of its own there).
    EXPECT_EQ(r.report.section(u'\n', 1), QStringLiteral("The file manager is not running\n"))
        << r.report.toStdString();
    EXPECT_TRUE(r.report.startsWith(QStringLiteral("trusted: "))) << r.report.toStdString();
}

// Thunar, with its default settings, showing a folder: the report follows its window.
TEST(X11Report, TheAddressBarReportFollowsTheFileManagersWindow)
{
    SKIP_WITHOUT_RIG();
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "thunar or dbus-daemon is not installed";
    }
    // A home, settings and session bus of the test's own: nothing of the developer's is touched.
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    for (const char* folder : { "me/Documents", "config", "data", "cache" }) {
        QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(folder));
    }
    QProcess daemon;
    const QString address = QString::fromUtf8(startPrivateBus(daemon));
    ASSERT_FALSE(address.isEmpty()) << "the private bus did not start";
    // Thunar is a client of that bus, and ends with it.
    const auto stop = qScopeGuard([&] { stopPrivateBus(daemon, address); });
    const QHash<QString, QString> variables {
        { QStringLiteral("HOME"), root + QStringLiteral("/me") },
        { QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data") },
        { QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache") },
        { QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1") },
        { QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address },
    };
    std::vector<std::string> thunar { "env",
        "XDG_CONFIG_HOME=" + (root + QStringLiteral("/config")).toStdString() };
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        thunar.push_back((it.key() + QLatin1Char('=') + it.value()).toStdString());
    }
    const QString documents = root + QStringLiteral("/me/Documents");
    thunar.insert(thunar.end(), { "thunar", documents.toStdString() });
    pid_t pid = 0;
    const quint32 window = startWindow(thunar, &pid);
    const auto end = qScopeGuard([&] {
        ::kill(pid, SIGTERM);
        waitUntil([&] { return rig().clientEnded(pid); });
    });
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil(
        [&] { return xprop(window, QStringLiteral("_NET_WM_NAME")).contains(QLatin1String("Documents")); }));

    const ReportRun r
        = runReport(QStringLiteral("--addressbar-report"), root + QStringLiteral("/config"), variables);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.report.split(u'\n');
    ASSERT_GT(lines.size(), 4) << r.report.toStdString();
    // Thunar's default title names the folder only: the report guesses no folder from it.
    EXPECT_EQ(lines[1],
        QStringLiteral(
            "front window folder: unknown, the title names the folder only  title: Documents - Thunar"))
        << r.report.toStdString();
    // The screen line: the test desktop's width, and the top edge the window manager keeps free.
    const QString info = QString::fromStdString(rig().run({ "xwininfo", "-root" }));
    const QString width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info).captured(1);
    const QList<int> area = workArea();
    ASSERT_EQ(area.size(), 4);
    EXPECT_EQ(lines[3],
        QStringLiteral("screen: %1 wide, menu bar %2 high, notch starts at: no notch")
            .arg(width)
            .arg(area[1]))
        << r.report.toStdString();
    EXPECT_FALSE(r.report.contains(QStringLiteral("parts: "))) << r.report.toStdString();
    EXPECT_FALSE(r.report.contains(QStringLiteral("The file manager is not running")));
}

// The keymap a killed shell kept aside is the shell's to put back when it starts again: a report,
// perhaps run beside a shell that has the keys remapped, neither loads nor removes it.
TEST(X11Report, AReportLeavesTheKeymapAShellKeptAsideAlone)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir runtime;
    QTemporaryDir config;
    const QString folder = X11ModifierMapping::stateFolder(runtime.path(), QString());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString kept = X11ModifierMapping::statePathFor(folder, QByteArray::fromStdString(rig().display()));
    {
        // Empty: were it taken, nothing would be loaded, but it would be gone.
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QString& flag :
        { QStringLiteral("--switcher-report"), QStringLiteral("--addressbar-report") }) {
        const ReportRun r
            = runReport(flag, config.path(), { { QStringLiteral("XDG_RUNTIME_DIR"), runtime.path() } });
        ASSERT_TRUE(r.finished) << flag.toStdString();
        EXPECT_EQ(r.exitCode, 0) << flag.toStdString() << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(kept)) << flag.toStdString();
    }
}

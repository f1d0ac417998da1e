// The built program's reports on the test desktop, as a user runs them on an X11 session: they
// describe the windows and the screen that are there.
#include "x11_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

namespace {

struct ReportRun {
    bool finished = false;
    int exitCode = -1;
    QString report;
    QString err;
};

// Runs the program with flag on the test desktop, with a configuration folder of its own; the test
// program's MALVORY_PLATFORM is not passed on.
ReportRun runReport(const QString& flag, const QString& configHome)
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("MALVORY_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(rig().display()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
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

TEST(X11Report, theSwitcherReportListsTheWindowsAndScreenOfThisDesktop)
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

TEST(X11Report, theAddressBarReportLooksAtThisDesktop)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir config;
    const ReportRun r = runReport(QStringLiteral("--addressbar-report"), config.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // No file manager runs on the test desktop (the simulated one has a window of its own there).
    EXPECT_EQ(r.report.section(u'\n', 1), QStringLiteral("Finder is not running\n"))
        << r.report.toStdString();
    EXPECT_TRUE(r.report.startsWith(QStringLiteral("trusted: "))) << r.report.toStdString();
}

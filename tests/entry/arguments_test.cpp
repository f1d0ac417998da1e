/*
 * Runs the built program as a child process with different command lines and checks how it ends,
 * what it prints and which files it leaves. A command line that should end by itself goes through
 * ShellCopy's run, whose result carries the exit status, exit code and both outputs; one that
 * should bring up the shell goes through expectNormalStart, which waits for it and stops it with a
 * signal. Tests about files put a known file in place first and compare its bytes after the run.
 * One test calls Entry::writeReport in this process instead, under a file size limit.
 */
#include "file_size_limit.h"
#include "main/app/entry.h"
#include "shell_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Compared with the whole standard output, so a flag added to or dropped from the program's help
// must change here too.
const QString kHelp = QStringLiteral(
    "Malvory is a desktop shell: start it with `malvory` in your X session. Flags: --addressbar-report "
    "--filming "
    "--filming-check "
    "--search-scope-test --settings-fit-check --snap-geometry-test --strings-check --switcher-report "
    "--update-check-test\n");

// The argument is repeated as it was typed, with its value: --filming=yes is rejected as
// "--filming=yes", not as "--filming".
QString rejection(const QString& argument)
{
    return QStringLiteral("Unknown option ") + argument + QStringLiteral(". Malvory was not started.\n");
}

// The program started its shell: it is up, and a stop signal ends it cleanly.
void expectNormalStart(const QStringList& arguments)
{
    ShellCopy shell;
    QProcess* p = shell.start(arguments);
    // The signal must wait for this. SIGTERM ends a process that has not yet installed a handler,
    // and QProcess would then report a crash instead of a normal exit with code 0.
    ASSERT_TRUE(ShellCopy::waitUntilStarted(p->processId())) << arguments.join(u' ').toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(ShellCopy::waitForFinished(p));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // A shell that starts normally prints nothing on standard output, even when its arguments were
    // ignored.
    EXPECT_EQ(QString::fromUtf8(p->readAllStandardOutput()), QString());
}

} // namespace

struct ExitCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString out; // exactly
};

// What the update check prints in a local build: the placeholder key, the loopback test feed.
QString updateCheckOutput()
{
    // Only %1 varies: it takes the version this build was made with, so a new version needs no
    // change here. The 1.0.10 line holds only when the parts are compared as numbers, since as
    // text 10 sorts before 9, and the 1.1.0 line only when a missing part counts as zero.
    return QStringLiteral(
        "    updater: off (placeholder key, as in every local build) \u00b7 Malvory Updater %1\n"
        "ok   1.0.7 is newer than 1.0.6\n"
        "ok   1.0.10 is newer than 1.0.9\n"
        "ok   1.1 is newer than 1.0.6\n"
        "ok   2.0 is newer than 1.9.9\n"
        "ok   1.0.6 is not newer than itself\n"
        "ok   1.0.5 is not newer than 1.0.6\n"
        "ok   1.1 is not newer than 1.1.0\n"
        "ok   words are not a version\n"
        "ok   a web address is not a version\n"
        "ok   an empty part is not a version\n"
        "ok   a very long number is not a version\n"
        "ok   non-ASCII digits are not a version\n"
        "ok   updates come from http://127.0.0.1:8089/appcast.json\n"
        "ok   system profiling is off\n"
        "ok   installing without asking is off until the customer chooses it\n"
        "ok   updates are checked against our key before they are unpacked\n"
        "ok   the update framework is built into the program\n"
        "ok   a placeholder key keeps the updater off, a real key allows it\n")
        .arg(QStringLiteral(MALVORY_VERSION));
}

class ProgramExits : public ::testing::TestWithParam<ExitCase> { };

TEST_P(ProgramExits, PrintsAndExits)
{
    const ExitCase& c = GetParam();
    ShellCopy shell(false);
    const ShellCopy::Finished f = shell.run(c.arguments);
    // Stops here if the program is still running, because the exit code and output below mean
    // nothing until it has ended.
    ASSERT_TRUE(f.finished) << "still running";
    EXPECT_EQ(f.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(f.exitCode, c.exitCode);
    EXPECT_EQ(f.out, c.out);
}

// The arguments are judged from left to right, and the first that stops the program decides: help
// gives 0, an unknown double-dash option gives 2. Single-dash and plain words are passed over, so
// "-x hello --help" still prints the help. A known flag does not stop the search: "--strings-check
// --bogus" ends with 2 and prints only the rejection, without a line from the strings check. Among
// known flags the program's own order counts, so --filming-check wins although --strings-check
// stands before it.
INSTANTIATE_TEST_SUITE_P(Entry, ProgramExits,
    ::testing::Values(ExitCase { "ShortHelp", { "-h" }, 0, kHelp },
        ExitCase { "LongHelp", { "--help" }, 0, kHelp },
        ExitCase { "HelpAfterIgnoredArguments", { "-x", "hello", "--help" }, 0, kHelp },
        ExitCase { "Bogus", { "--bogus" }, 2, rejection("--bogus") },
        ExitCase { "FirstStoppingArgumentDecidesReject", { "--bogus", "--help" }, 2, rejection("--bogus") },
        ExitCase { "FirstStoppingArgumentDecidesHelp", { "--help", "--bogus" }, 0, kHelp },
        ExitCase { "ShortHelpBeforeBogus", { "-h", "--bogus" }, 0, kHelp },
        ExitCase { "NoSelfTestBeforeARejection", { "--strings-check", "--bogus" }, 2, rejection("--bogus") },
        ExitCase { "FlagWithAValueIsUnknown", { "--filming=yes" }, 2, rejection("--filming=yes") },
        ExitCase { "DoubleDashAlone", { "--" }, 2, rejection("--") },
        ExitCase { "FilmingCheckOutsideRelease", { "--filming", "--filming-check" }, 0, "filming on\n" },
        ExitCase { "FilmingCheckWithoutFilming", { "--filming-check" }, 0, "filming off\n" },
        ExitCase { "FilmingCheckComesFirst", { "--strings-check", "--filming-check" }, 0, "filming off\n" },
        ExitCase { "SearchScopeCheck", { "--search-scope-test" }, 0, "search scope: all 9 cases pass\n" },
        ExitCase { "UpdateCheck", { "--update-check-test" }, 0, updateCheckOutput() }),
    [](const auto& info) { return std::string(info.param.name); });

// An installed program is started by its bare name through PATH; the update check still finds the
// updater inside the program it runs in.
TEST(Entry, UpdateCheckPassesWhenStartedByItsBareNameThroughPath)
{
    ShellCopy shell(false);
    // A bare name carries no folder, so the program cannot work out from the name it was started
    // by where it and its updater lie.
    const ShellCopy::Finished f = shell.runThroughPath({ "--update-check-test" });
    ASSERT_TRUE(f.finished) << "still running";
    EXPECT_EQ(f.out, updateCheckOutput());
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
}

TEST(Entry, StringsCheckPassesOnTheShippedTables)
{
    ShellCopy shell(false);
    const ShellCopy::Finished f = shell.run({ "--strings-check" });
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << f.out.toStdString();
    // The beginning of this output is also how SnapGeometryTestRunsAlone recognises that the
    // strings check ran.
    EXPECT_TRUE(f.out.startsWith(QStringLiteral("ok   de.lproj "))) << f.out.toStdString();
}

TEST(Entry, OnlyTheStringsCheckRunsWhenItComesFirstInTheOrder)
{
    ShellCopy shell(false);
    const ShellCopy::Finished strings = shell.run({ "--strings-check" });
    // The order in the test's name is the program's, not the command line's: the geometry flag is
    // given first here, yet the output must equal that of the strings check alone. Comparing two
    // runs keeps the test independent of what the string tables hold.
    const ShellCopy::Finished both = shell.run({ "--snap-geometry-test", "--strings-check" });
    ASSERT_TRUE(both.finished);
    EXPECT_EQ(both.exitCode, strings.exitCode);
    EXPECT_EQ(both.out, strings.out);
}

TEST(Entry, SettingsFitCheckPrintsOneLinePerPageAndPassesWithTheShippedPages)
{
    ShellCopy shell(false);
    const ShellCopy::Finished f = shell.run({ "--settings-fit-check" });
    ASSERT_TRUE(f.finished);
    // The text ends with a line break, which would otherwise give an empty seventh entry. The
    // check for that last line break is made separately below.
    const QStringList lines = f.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << f.out.toStdString();
    // The space after "ok" is part of the format, so a line trimmed at its end fails. The two
    // numbers are left open, but the word after them is not: a page reported as anything but ok
    // does not match.
    const QRegularExpression format(
        QStringLiteral("^(Look|Features|Keyboard|Alt \\+ Tab|More|Desktop set-up) needs \\d+ of \\d+ ok $"));
    for (const QString& line : lines) {
        EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(f.out.endsWith(u'\n'));
    EXPECT_EQ(f.exitCode, 0);
}

TEST(Entry, SnapGeometryTestRunsAlone)
{
    ShellCopy shell(false);
    const ShellCopy::Finished f = shell.run({ "--snap-geometry-test" });
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << f.out.toStdString();
    EXPECT_FALSE(f.out.contains(QStringLiteral("de.lproj")));
    // Without this, a program that printed nothing at all would pass the check above.
    EXPECT_FALSE(f.out.isEmpty());
}

TEST(Entry, ReportIsWrittenWholeAndTheProgramEnds)
{
    ShellCopy shell(false);
    const QString path = shell.folder() + QStringLiteral("/r.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Long enough to show through: if a report of 2000 bytes were written over the start of
        // this file without cutting it, 8000 of these letters would remain after it. The block
        // closes the file, and so flushes it, before the program runs.
        old.write(QByteArray(10000, 'o'));
    }
    // Both flags use the same path, so the first replaces the filler and the second replaces the
    // first one's report.
    for (const char* flag : { "--addressbar-report", "--switcher-report" }) {
        const ShellCopy::Finished f = shell.run({ flag, path });
        ASSERT_TRUE(f.finished) << flag;
        EXPECT_EQ(f.exitCode, 0) << flag;
        EXPECT_EQ(f.out, QString()) << flag;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << flag;
        const QByteArray text = written.readAll();
        // This looks for 101 letters in a row, a run that ordinary report text does not contain.
        EXPECT_FALSE(text.contains('o' + QByteArray(100, 'o'))) << flag; // replaced, not overwritten in place
        EXPECT_TRUE(text.endsWith('\n')) << flag;
    }
}

TEST(Entry, ReportInAMissingFolderExitsZeroWithNoFile)
{
    ShellCopy shell(false);
    const QString path = shell.folder() + QStringLiteral("/missing/r.txt");
    const ShellCopy::Finished f = shell.run({ "--switcher-report", path });
    ASSERT_TRUE(f.finished);
    // A report that cannot be saved is no error for the exit code, unlike a report with no desktop
    // to describe, which ends with 1.
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(shell.folder() + QStringLiteral("/missing")));
}

// A report that cannot be written whole (the disk filled part-way) leaves the earlier report as it
// was and nothing beside it.
TEST(Entry, AReportThatFailsPartWayKeepsTheEarlierReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    // Written before the limit is set, so that this report is complete and there is something to
    // lose.
    Entry::writeReport(path, QStringLiteral("an earlier report\n"));
    {
        FileSizeLimit full(8);
        // If the limit did not hold, the long report would simply be written and the test would
        // say nothing about a failed write.
        ASSERT_TRUE(full.inForce());
        Entry::writeReport(path, QString(4096, u'n'));
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an earlier report\n"));
    // Hidden entries are listed too, so a half-written temporary file whose name starts with a dot
    // is also noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("r.txt") });
}

TEST(Entry, NoArgumentsStartsTheShell)
{
    expectNormalStart({});
}

TEST(Entry, SingleDashAndPlainArgumentsAreIgnored)
{
    expectNormalStart({ "-x", "hello" });
}

TEST(Entry, ReportFlagAsTheLastArgumentStartsTheShell)
{
    // The flag needs a path after it. As the last argument it has none, so no report is made, and
    // being a known option it is not rejected either.
    expectNormalStart({ "--addressbar-report" });
}

TEST(Entry, WithoutADisplayTheProgramSaysSoAndEndsWithAnError)
{
    ShellCopy shell(false);
    // Asks Qt for its X11 plugin by name, so that it cannot fall back on another one that works
    // without a display.
    shell.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    shell.setVariable(QStringLiteral("DISPLAY"), QString());
    shell.setVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
    for (const QStringList& arguments : { QStringList {}, QStringList { "--settings-fit-check" } }) {
        const ShellCopy::Finished f = shell.run(arguments);
        ASSERT_TRUE(f.finished);
        // Left to itself, Qt aborts when its platform plugin cannot connect, which would show here
        // as a crash. The program has to notice the missing display first and end with 1, which
        // also tells this apart from the 2 of a rejected option.
        EXPECT_EQ(f.exitStatus, QProcess::NormalExit) << arguments.join(u' ').toStdString();
        EXPECT_EQ(f.exitCode, 1);
        EXPECT_TRUE(f.err.contains(QStringLiteral("Malvory cannot reach a display"))) << f.err.toStdString();
        // Only the end is fixed, so other lines may come before the program's own message.
        EXPECT_TRUE(f.err.endsWith(QStringLiteral("Malvory was not started.\n"))) << f.err.toStdString();
    }
}

// A self-test run beside the shell, or by a user checking the program, must not set aside, rewrite
// or lock the shell's settings: the file stays byte for byte, and nothing is added beside it.
TEST(Entry, SelfTestsAndReportsLeaveTheSettingsFileAlone)
{
    ShellCopy shell(false);
    // QFile does not create folders, so the one for the settings has to exist before the file can
    // be opened for writing.
    QDir().mkpath(QFileInfo(shell.settingsFile()).absolutePath());
    // A property list cut off in the middle of a key. A run that loaded it as settings and tried
    // to repair or replace it would change these bytes.
    const QByteArray unreadable = "<plist><dict><key>barTop";
    {
        QFile f(shell.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(unreadable);
    }
    const QString report = shell.folder() + QStringLiteral("/report.txt");
    // All runs share one settings folder, and it is checked after each, so the failure message
    // names the first flag that left a trace.
    for (const QStringList& arguments : { QStringList { "--strings-check" },
             QStringList { "--snap-geometry-test" }, QStringList { "--filming-check" },
             QStringList { "--update-check-test" }, QStringList { "--settings-fit-check" },
             QStringList { "--switcher-report", report }, QStringList { "--addressbar-report", report } }) {
        ASSERT_TRUE(shell.run(arguments).finished);
        QFile f(shell.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arguments.join(u' ').toStdString();
        EXPECT_EQ(f.readAll(), unreadable) << arguments.join(u' ').toStdString();
        // Hidden and special files are included, so a lock file or a set-aside copy is found under
        // whatever name it has.
        EXPECT_EQ(QDir(QFileInfo(shell.settingsFile()).absolutePath())
                      .entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { QStringLiteral("local.malvory.plist") })
            << arguments.join(u' ').toStdString();
    }
}

// A report describes the desktop the user has: with no display to look at, it says so and fails
// instead of describing the simulated one. A report file already there is left as it was.
TEST(Entry, AReportWithoutADesktopSaysSoAndFails)
{
    ShellCopy shell(false);
    shell.setVariable(QStringLiteral("DISPLAY"), QString());
    shell.setVariable(QStringLiteral("WAYLAND_DISPLAY"), QString());
    const QString path = shell.folder() + QStringLiteral("/r.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier report\n");
    }
    // Chosen by default or asked for by name, X11 without a display is no desktop.
    for (const QString& chosen : { QString(), QStringLiteral("x11") }) {
        shell.setVariable(QStringLiteral("MALVORY_PLATFORM"), chosen);
        for (const QString& flag :
            { QStringLiteral("--switcher-report"), QStringLiteral("--addressbar-report") }) {
            // Names the round in the failure message. In the default rounds nothing follows the
            // equals sign.
            const std::string what
                = (flag + QStringLiteral(" with MALVORY_PLATFORM=") + chosen).toStdString();
            const ShellCopy::Finished f = shell.run({ flag, path });
            ASSERT_TRUE(f.finished) << what;
            EXPECT_EQ(f.exitStatus, QProcess::NormalExit) << what;
            EXPECT_EQ(f.exitCode, 1) << what;
            EXPECT_EQ(f.out, QString()) << what;
            // The whole error output is compared, so the message must name the flag that was given
            // and nothing else may be printed with it.
            EXPECT_EQ(f.err,
                QStringLiteral("Malvory found no desktop to report on (no DISPLAY); ") + flag
                    + QStringLiteral(" wrote nothing.\n"))
                << what;
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("an earlier report\n")) << what;
        }
    }
}

// The report shows the switcher as the user set it up, from the stored settings, and leaves the
// settings file byte for byte as it was, with nothing beside it.
TEST(Entry, TheSwitcherReportShowsTheStoredSettingsAndWritesNone)
{
    ShellCopy shell(false);
    QDir().mkpath(QFileInfo(shell.settingsFile()).absolutePath());
    // The stored names count shortcuts in two ways: swShortcut3 switches on the third shortcut
    // counting from one, while swKey2, swKeyCode2, swKeyName2 and swScope2 describe that same
    // shortcut counting from zero.
    const QByteArray stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\">\n<dict>\n"
                              "\t<key>swOrder</key>\n\t<integer>2</integer>\n"
                              "\t<key>swStyle</key>\n\t<integer>1</integer>\n"
                              "\t<key>swLeftOut</key>\n\t<array><string>org.example.Chat</string></array>\n"
                              "\t<key>swShortcut3</key>\n\t<true/>\n"
                              "\t<key>swKey2</key>\n\t<integer>3</integer>\n"
                              "\t<key>swKeyCode2</key>\n\t<integer>18</integer>\n"
                              "\t<key>swKeyName2</key>\n\t<string>1</string>\n"
                              "\t<key>swScope2</key>\n\t<integer>4</integer>\n"
                              "</dict>\n</plist>\n";
    {
        QFile f(shell.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    // Taken to the millisecond before the run. A program that wrote the same bytes back would pass
    // the comparison of contents, but the time of change would give it away.
    const QString before = QFileInfo(shell.settingsFile()).lastModified().toString(Qt::ISODateWithMs);
    const QString path = shell.folder() + QStringLiteral("/r.txt");
    // The simulated desktop, asked for by name: no display is needed to read the settings.
    const ShellCopy::Finished f = shell.run({ "--switcher-report", path });
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n');
    // The checks below read up to index 6, so at least seven entries are needed.
    ASSERT_GT(lines.size(), 6);
    // Order 2, style 1 and the left-out application come from the stored file. The other values,
    // such as size 3, are not in it and show what applies when nothing is stored.
    EXPECT_EQ(lines[3],
        QStringLiteral(
            "settings: desktops 1 screens 0 minimized 1 hidden 0 fullScreen 0 order 2 style 1 size 3 "
            "theme 0 label 0 stay false pause true peek false hover false leftOut "
            "[\"org.example.Chat\"]"));
    // Nothing is stored for the first shortcut, so this line shows its defaults, unaffected by the
    // third one's settings.
    EXPECT_EQ(lines[4], QStringLiteral("shortcut 1: on, Alt + Tab (key code 48), shows all windows"));
    // Key code 18, the key name 1 and scope 4 from the file arrive here as "Alt + 1 (key code 18)"
    // and "windows on this screen", and swShortcut3 as "on".
    EXPECT_EQ(
        lines[6], QStringLiteral("shortcut 3: on, Alt + 1 (key code 18), shows windows on this screen"));

    QFile settings(shell.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), stored);
    EXPECT_EQ(QFileInfo(shell.settingsFile()).lastModified().toString(Qt::ISODateWithMs), before);
    EXPECT_EQ(QDir(QFileInfo(shell.settingsFile()).absolutePath())
                  .entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList { QStringLiteral("local.malvory.plist") });
}

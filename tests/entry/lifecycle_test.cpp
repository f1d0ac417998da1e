#include "shell_copy.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kLifecycleStopLine = QStringLiteral("Malvory: stop signal received, putting keys back");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy that is to quit within the second copy's 3 s: under AddressSanitizer the leak check at its
// exit alone may take that long on a loaded machine. The stop-signal tests check that exit for leaks.
void withoutLeakCheckAtExit(ShellCopy& shell)
{
    const QString options = qEnvironmentVariable("ASAN_OPTIONS");
    if (!options.isEmpty()) {
        shell.setVariable(QStringLiteral("ASAN_OPTIONS"), options + QStringLiteral(":detect_leaks=0"));
    }
}

} // namespace

struct StopCase {
    const char* name;
    int signal;
    bool startedIgnoringIt;
};

class StopSignal : public ::testing::TestWithParam<StopCase> { };

TEST_P(StopSignal, EndsTheShellCleanlyWithTheSettingsOnDisk)
{
    ShellCopy shell;
    QProcess* p = shell.start({}, GetParam().startedIgnoringIt);
    ASSERT_TRUE(ShellCopy::waitUntilStarted(p->processId()));
    // The first start has just stored its open-at-login choice; the stop comes before the settings'
    // own delayed write.
    ::kill(pid_t(p->processId()), GetParam().signal);
    ASSERT_TRUE(ShellCopy::waitForFinished(p));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p->readAllStandardError()).contains(kLifecycleStopLine));
    EXPECT_TRUE(readFile(shell.settingsFile()).contains("<key>openAtLoginChosen</key>"));
    // The login entry the first start writes in the background is there all the same.
    EXPECT_TRUE(readFile(shell.folder() + QStringLiteral("/config/autostart/malvory.desktop"))
                    .startsWith("[Desktop Entry]\n"));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, StopSignal,
    ::testing::Values(StopCase { "Term", SIGTERM, false }, StopCase { "Interrupt", SIGINT, false },
        StopCase { "HangUp", SIGHUP, false }, StopCase { "TermIgnoredByWhoeverStartedIt", SIGTERM, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lifecycle, SecondCopyQuitsTheFirst)
{
    ShellCopy shell;
    withoutLeakCheckAtExit(shell);
    QProcess* first = shell.start({});
    // Started to the end: the stop is then its next work, not the rest of its start-up, and it
    // quits well within the 3 s the second copy gives it, also on a loaded machine.
    ASSERT_TRUE(shell.waitUntilFirstStartIsOver(first->processId()));
    QProcess* second = shell.start({});
    ASSERT_TRUE(ShellCopy::waitForFinished(first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(first->readAllStandardError()).contains(kLifecycleStopLine));
    // The copy started last stays.
    ASSERT_TRUE(ShellCopy::waitUntilStarted(second->processId()));
    EXPECT_TRUE(ShellCopy::isAlive(second->processId()));
}

TEST(Lifecycle, FirstCopyThatDoesNotQuitIsKilled)
{
    ShellCopy shell;
    QProcess* first = shell.start({});
    ASSERT_TRUE(ShellCopy::waitUntilStarted(first->processId()));
    // A stopped process cannot answer SIGTERM: it is as hung as a copy can be.
    ::kill(pid_t(first->processId()), SIGSTOP);
    QProcess* second = shell.start({});
    ASSERT_TRUE(ShellCopy::waitForFinished(first));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    // The second copy went on to start only after it had ended the first.
    ASSERT_TRUE(ShellCopy::waitUntilStarted(second->processId()));
}

TEST(Lifecycle, UnrelatedProcessesAreNeverSignalled)
{
    ShellCopy shell;
    // The same program in another file (same name, same bytes) is no copy; nor is another program.
    ShellCopy other;
    QProcess* namesake = other.start({});
    ASSERT_TRUE(ShellCopy::waitUntilStarted(namesake->processId()));
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(sleeper.waitForStarted());

    QProcess* shellProcess = shell.start({});
    ASSERT_TRUE(ShellCopy::waitUntilStarted(shellProcess->processId()));
    EXPECT_TRUE(ShellCopy::isAlive(namesake->processId()));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    EXPECT_FALSE(QString::fromUtf8(namesake->readAllStandardError()).contains(kLifecycleStopLine));
    sleeper.kill();
    sleeper.waitForFinished();
}

// A copy is a copy by its settings, not by its file: an installed program and a build of it share
// the user's settings, and the last to save would overwrite the other's changes.
TEST(Lifecycle, ACopyAtAnotherPathWithTheSameSettingsQuitsTheFirst)
{
    ShellCopy installed;
    ShellCopy built;
    built.shareConfigurationOf(installed);
    withoutLeakCheckAtExit(installed);
    withoutLeakCheckAtExit(built);
    ASSERT_NE(installed.executable(), built.executable());
    QProcess* first = installed.start({});
    ASSERT_TRUE(installed.waitUntilFirstStartIsOver(first->processId()));
    QProcess* second = built.start({});
    ASSERT_TRUE(ShellCopy::waitForFinished(first));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(first->readAllStandardError()).contains(kLifecycleStopLine));
    ASSERT_TRUE(ShellCopy::waitUntilStarted(second->processId()));
    EXPECT_TRUE(ShellCopy::isAlive(second->processId()));

    // And the copy that stayed is the one a third start finds.
    QProcess* third = installed.start({});
    ASSERT_TRUE(ShellCopy::waitForFinished(second));
    ASSERT_TRUE(ShellCopy::waitUntilStarted(third->processId()));
}

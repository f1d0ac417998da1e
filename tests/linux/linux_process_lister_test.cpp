#include "main/start/task_manager.h"
#include "platform/linux/linux_process_lister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A fake ps that prints its arguments, one a line, then a fixture listing.
QString fakeLister(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("ps"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(LinuxProcessLister, RunsTheListerWithAnArgumentListAndGivesItsOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ps = fakeLister(dir, "for a in \"$@\"; do echo \"arg:$a\"; done\necho '  1 0 0.5 100'\n");
    LinuxProcessLister lister(ps);
    // A column text with shell syntax reaches the lister as one argument, untouched.
    EXPECT_EQ(lister.listProcesses(QStringLiteral("pid=,ppid=; echo hi $(id)")),
        QByteArray("arg:-axo\narg:pid=,ppid=; echo hi $(id)\n  1 0 0.5 100\n"));
}

TEST(LinuxProcessLister, AListerThatCannotStartOrHangsGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(
        LinuxProcessLister(dir.filePath(QStringLiteral("missing"))).listProcesses(QStringLiteral("pid=")),
        std::nullopt);
    const QString hanging = fakeLister(dir, "exec sleep 30\n");
    EXPECT_EQ(LinuxProcessLister(hanging, 200).listProcesses(QStringLiteral("pid=")), std::nullopt);
}

// A lister that prints more than any machine's listing is ended and gives nothing, rather than the
// shell holding all of it.
TEST(LinuxProcessLister, AListerThatPrintsWithoutEndGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString flood = fakeLister(dir, "head -c 100000000 /dev/zero | tr '\\0' 'x'\nexit 0\n");
    EXPECT_EQ(LinuxProcessLister(flood).listProcesses(QStringLiteral("pid=")), std::nullopt);
    const QString fine = fakeLister(dir, "head -c 1000000 /dev/zero | tr '\\0' 'x'\nexit 0\n");
    const std::optional<QByteArray> listing = LinuxProcessLister(fine).listProcesses(QStringLiteral("pid="));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->size(), 1000000);
}

// The machine's own ps: this test program is listed under its parent with its memory in use.
TEST(LinuxProcessLister, TheSystemListerListsThisProcess)
{
    LinuxProcessLister lister;
    const std::optional<QByteArray> out = lister.listProcesses(TaskManager::columns);
    ASSERT_TRUE(out);
    const qint32 own = qint32(QCoreApplication::applicationPid());
    const QList<TaskManager::Row> rows = TaskManager::listing({ { nullptr, own } }, *out);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GT(rows[0].mem, 1.0) << "a Qt program holds more than a megabyte";
    EXPECT_GE(rows[0].cpu, 0.0);
}

namespace {

// A stat line as the kernel writes it, with a command name that holds spaces and parentheses.
QByteArray statLine(qint32 pid, qint64 utime, qint64 stime)
{
    return QByteArray::number(pid) + " (a (b) c) R 1 1 1 0 -1 4194304 0 0 0 0 " + QByteArray::number(utime)
        + " " + QByteArray::number(stime) + " 0 0 20 0 1 0 100 1000 10 18446744073709551615\n";
}

bool writeStat(const QTemporaryDir& proc, qint32 pid, qint64 utime, qint64 stime)
{
    QDir(proc.path()).mkpath(QString::number(pid));
    QFile f(proc.filePath(QString::number(pid) + QStringLiteral("/stat")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(statLine(pid, utime, stime)) > 0;
}

} // namespace

// ps's pcpu is a lifetime average; a process that spins now must show a full core, one that has
// gone idle nothing, whatever ps averaged.
TEST(LinuxProcessLister, ProcessorUseIsMeasuredOverTheIntervalNotTheProcessLifetime)
{
    QTemporaryDir dir, proc;
    ASSERT_TRUE(dir.isValid() && proc.isValid());
    const QString ps = fakeLister(dir, "echo '   42     1 53.8  1000'\necho '   43     1 40.0  2000'\n");
    const qint64 hz = sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(writeStat(proc, 42, 500, 100));
    ASSERT_TRUE(writeStat(proc, 43, 900, 0));
    double clock = 100;
    LinuxProcessLister::Sampling sampling;
    sampling.procRoot = proc.path();
    sampling.now = [&] { return clock; };
    // Between the first two samples 42 spins on one core and 43 sleeps.
    sampling.wait = [&](double seconds) {
        clock += seconds;
        writeStat(proc, 42, 500 + qint64(seconds * hz * 3 / 4), 100 + qint64(seconds * hz / 4));
    };
    sampling.firstSample = 2;
    LinuxProcessLister lister(ps, 10000, sampling);
    const std::optional<QByteArray> first = lister.listProcesses(TaskManager::columns);
    ASSERT_TRUE(first);
    const auto row = [](const QByteArray& output, qint32 pid) {
        return TaskManager::listing({ { nullptr, pid } }, output).value(0);
    };
    EXPECT_NEAR(row(*first, 42).cpu, 100.0, 0.11);
    EXPECT_NEAR(row(*first, 43).cpu, 0.0, 0.01);
    EXPECT_NEAR(row(*first, 42).mem, 1000 / 1024.0, 0.01);

    // The next listing measures from the previous one: now 43 uses half a core and 42 rests.
    clock += 4;
    ASSERT_TRUE(writeStat(proc, 43, 900 + 2 * hz, 0));
    const std::optional<QByteArray> second = lister.listProcesses(TaskManager::columns);
    ASSERT_TRUE(second);
    EXPECT_NEAR(row(*second, 43).cpu, 50.0, 0.11);
    EXPECT_NEAR(row(*second, 42).cpu, 0.0, 0.01);
}

TEST(LinuxProcessLister, ReadsProcessorTicksFromStatLines)
{
    EXPECT_EQ(LinuxProcessLister::cpuTicks(statLine(7, 12, 30)), 42);
    EXPECT_EQ(LinuxProcessLister::cpuTicks("7 (x) R 1 2"), std::nullopt);
    EXPECT_EQ(LinuxProcessLister::cpuTicks("garbage"), std::nullopt);
    EXPECT_EQ(LinuxProcessLister::cpuTicks(""), std::nullopt);
}

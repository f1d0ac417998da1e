#include "main/start/task_manager.h"
#include "platform/linux/linux_process_lister.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(LinuxProcessLister, runsTheListerWithAnArgumentListAndGivesItsOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ps = fakeLister(dir, "for a in \"$@\"; do echo \"arg:$a\"; done\necho '  1 0 0.5 100'\n");
    LinuxProcessLister lister(ps);
    // A column text with shell syntax reaches the lister as one argument, untouched.
    EXPECT_EQ(lister.listProcesses(QStringLiteral("pid=,ppid=; echo hi $(id)")),
        QByteArray("arg:-axo\narg:pid=,ppid=; echo hi $(id)\n  1 0 0.5 100\n"));
}

TEST(LinuxProcessLister, aListerThatCannotStartOrHangsGivesNothing)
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
TEST(LinuxProcessLister, aListerThatPrintsWithoutEndGivesNothing)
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
TEST(LinuxProcessLister, theSystemListerListsThisProcess)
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

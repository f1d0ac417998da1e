/*
 * Checks what the Linux app info reports about the running program, and that a line given to the
 * system log also comes out on standard error, caught by pointing that descriptor at a temporary
 * file for one call.
 */
#include "platform/linux/linux_app_info.h"
#include "platform/linux/linux_system_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

TEST(LinuxAppInfo, NamesTheProgram)
{
    LinuxAppInfo info;
    EXPECT_EQ(info.bundleIdentifier(), u"local.malvory"_s);
    EXPECT_EQ(info.releaseBundleIdentifier(), u"org.malvory.Malvory"_s);
    EXPECT_EQ(info.version(), QStringLiteral(MALVORY_VERSION));
    EXPECT_EQ(info.pid(), qint32(::getpid()));
    EXPECT_EQ(info.executablePath(), QCoreApplication::applicationFilePath());
    // Not installed: the source tree's resources, where the demo world lies.
    EXPECT_EQ(info.resourceFolder(), QStringLiteral(MALVORY_SOURCE_RESOURCES));
    EXPECT_TRUE(QFileInfo(info.resourceFolder()).isDir());
}

TEST(LinuxSystemLog, LinesAlsoReachStandardError)
{
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Flushed before the descriptor is swapped, so that earlier text still in the buffer does not
    // land in the capture.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    LinuxSystemLog().log(u"Malvory: open at login could not be changed: Zugriff verweigert"_s);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // A second QFile reads from offset 0; capture shares its offset with the duplicated descriptor
    // and so stands behind the written line.
    QFile again(capture.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        again.readAll(), QByteArray("Malvory: open at login could not be changed: Zugriff verweigert\n"));
}

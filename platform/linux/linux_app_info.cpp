#include "linux_app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

// The published build is built with MALVORY_RELEASE on and so takes the release identity: what is
// allowed only outside the release (film mode) then stays off.
#ifdef MALVORY_RELEASE_BUILD
const QString LinuxAppInfo::bundleId = QStringLiteral("org.malvory.Malvory");
#else
const QString LinuxAppInfo::bundleId = QStringLiteral("local.malvory");
#endif
const QString LinuxAppInfo::releaseBundleId = QStringLiteral("org.malvory.Malvory");

std::optional<QString> LinuxAppInfo::bundleIdentifier() const
{
    return bundleId;
}

QString LinuxAppInfo::releaseBundleIdentifier() const
{
    return releaseBundleId;
}

QString LinuxAppInfo::version() const
{
    return QStringLiteral(MALVORY_VERSION);
}

QString LinuxAppInfo::resourceFolder() const
{
    const QString installed
        = QFileInfo(executablePath()).absolutePath() + QStringLiteral("/../share/malvory/resources");
    if (QFileInfo(installed).isDir()) {
        return QDir::cleanPath(installed);
    }
    return QStringLiteral(MALVORY_SOURCE_RESOURCES);
}

QString LinuxAppInfo::executablePath() const
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

qint32 LinuxAppInfo::pid() const
{
    return qint32(::getpid());
}

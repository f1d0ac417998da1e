#pragma once

#include "platform/port/app_info.h"

// The program's identity on Linux. The bundle identifier also names the defaults domain.
class LinuxAppInfo : public AppInfo {
public:
    static const QString bundleId; // "local.malvory"; the release identity in the published build
    static const QString releaseBundleId; // "org.malvory.Malvory"

    std::optional<QString> bundleIdentifier() const override;
    QString releaseBundleIdentifier() const override;
    QString version() const override;
    // <executable's folder>/../share/malvory/resources when installed, else the source tree's.
    QString resourceFolder() const override;
    QString executablePath() const override;
    qint32 pid() const override;
};

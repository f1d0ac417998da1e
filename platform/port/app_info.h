#pragma once

#include <QString>

#include <optional>

// What the program knows of itself.
class AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual std::optional<QString> bundleIdentifier() const = 0;
    // The identifier under which the program is published; film mode is off under it.
    virtual QString releaseBundleIdentifier() const = 0;
    virtual QString version() const = 0;
    // Where resources/ (localisation tables, icons, the demo world) lie.
    virtual QString resourceFolder() const = 0;
    virtual QString executablePath() const = 0;
    virtual qint32 pid() const = 0;
};

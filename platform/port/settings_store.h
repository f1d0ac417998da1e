#pragma once

#include "platform/plist/plist.h"

#include <QString>

#include <optional>

// The application's own defaults domain. Reads are in memory; writes reach the disk soon, and at
// the latest on flush().
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<plist::Value> object(const QString& key) const = 0;
    virtual void set(const QString& key, const plist::Value& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual plist::Dict dictionary() const = 0;
    // Replaces the whole domain (a restore from backup).
    virtual void replaceAll(const plist::Dict& domain) = 0;
    // Writes pending changes now. False when the write failed.
    virtual bool flush() = 0;
    // Reads the domain again from where it is kept (another copy of the program may have saved to
    // it); does nothing while this process has changes not yet written.
    virtual void reload() = 0;
};

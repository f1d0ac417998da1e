#pragma once

#include "platform/plist/plist.h"

#include <QString>

#include <optional>

// Backing up the whole settings domain to a property-list file and restoring it from one.
namespace SettingsBackup {
// The domain as a backup holds it: every key but "runHistory" and "weatherCity".
plist::Dict backupOf(const plist::Dict& domain);
// Writes the dictionary as an XML property list (mode 0600), atomically: the file at path is the
// whole backup or is left as it was, also when the disk fills part-way. Nothing on success, else why
// not, for the user.
std::optional<QString> write(const plist::Dict& backup, const QString& path);

struct Read {
    std::optional<plist::Dict> domain; // the file's dictionary, when it is a usable backup
    QString problem; // why not, for the user
};
// Reads a backup: a regular file holding a property list whose root is a dictionary.
Read read(const QString& path);
} // namespace SettingsBackup

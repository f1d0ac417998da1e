/*
 * Carries the settings dictionary to an XML property list on disk and back. read() checks in
 * stages, from the file itself through its XML to the type of its root, and the first stage that
 * fails supplies the message for the user.
 */
#include "main/settings/settings_backup.h"

#include "main/core/localization.h"
#include "platform/plist/regular_file.h"
#include "platform/port/atomic_file.h"

namespace {
// Far more than a settings domain ever holds; a larger file is not a backup of ours.
constexpr qint64 maxBackupBytes = 16 * 1024 * 1024;
} // namespace

plist::Dict SettingsBackup::backupOf(const plist::Dict& domain)
{
    // The keys are removed from a copy, so the caller's dictionary keeps them.
    plist::Dict backup = domain;
    backup.remove(QStringLiteral("runHistory"));
    backup.remove(QStringLiteral("weatherCity"));
    return backup;
}

std::optional<QString> SettingsBackup::write(const plist::Dict& backup, const QString& path)
{
    QString problem;
    // Private, as the settings file it copies is.
    if (!writeFileAtomically(path, plist::writeXml(plist::Value(backup)), 0600, &problem)) {
        return problem;
    }
    return std::nullopt;
}

SettingsBackup::Read SettingsBackup::read(const QString& path)
{
    Read out;
    // The limit is handed to the reader, so an oversized file comes back as an outcome and is not
    // parsed here.
    const RegularFileRead file = readRegularFile(path, maxBackupBytes);
    switch (file.outcome) {
    case RegularFileRead::Outcome::Read:
        break;
    case RegularFileRead::Outcome::Missing:
        out.problem = L(QStringLiteral("The file is not there any more."));
        return out;
    case RegularFileRead::Outcome::TooLarge:
        out.problem = L(QStringLiteral("The file is too large to be a settings backup."));
        return out;
    // The remaining outcomes share one general message. As in the cases above, domain stays empty.
    default:
        out.problem = L(QStringLiteral("The file could not be read."));
        return out;
    }
    const std::optional<plist::Value> root = plist::readXml(file.bytes);
    if (!root) {
        out.problem = L(QStringLiteral("The file is not a property list."));
        return out;
    }
    out.domain = root->asDict();
    // A valid property list can have an array or a string at its root, which leaves domain empty.
    // Callers can therefore test domain alone to tell success from failure.
    if (!out.domain) {
        out.problem = L(QStringLiteral("The file holds no settings: its top level is not a dictionary."));
    }
    return out;
}

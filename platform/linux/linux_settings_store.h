#pragma once

#include "platform/port/scheduler.h"
#include "platform/port/settings_store.h"

class SystemLog;

// The defaults domain as an XML property list in the user's configuration folder. The file is read
// once, at construction; reads are in memory. Changes are written a moment later, coalesced, or at
// once by flush(); every write replaces the file atomically with mode 0600. A write that fails (a
// full disk, a folder that cannot be written) is tried again every retryDelay seconds until it
// succeeds, so that a change is not kept only until the program ends.
//
// A file that cannot be read or parsed, or whose root is not a dictionary, is renamed to
// "<file>.corrupt-<yyyyMMdd-HHmmss>" (kept byte for byte, never overwritten) and the domain starts
// empty. If it cannot even be renamed, the domain stays in memory only and nothing is written.
class LinuxSettingsStore : public SettingsStore {
public:
    // scheduler times the coalesced writes and names the set-aside file; log (may be null) hears
    // about unreadable files and failed writes.
    LinuxSettingsStore(const QString& path, Scheduler& scheduler, SystemLog* log);
    ~LinuxSettingsStore() override; // writes what is pending

    // ${XDG_CONFIG_HOME:-~/.config}/malvory/<domain>.plist
    static QString pathFor(const QString& domain);
    // The domain stored at path, read only: a file that cannot be read is left where it is and
    // reads as empty (only the shell sets one aside).
    static plist::Dict readStored(const QString& path);
    // Seconds between a change and its write.
    static constexpr double writeDelay = 0.5;
    // Seconds between a failed write and the next try.
    static constexpr double retryDelay = 10;

    std::optional<plist::Value> object(const QString& key) const override;
    void set(const QString& key, const plist::Value& value) override;
    void remove(const QString& key) override;
    plist::Dict dictionary() const override;
    void replaceAll(const plist::Dict& domain) override;
    bool flush() override;
    void reload() override;

    QString path() const { return m_path; }
    // Where an unreadable file was set aside at start; empty when none was.
    QString setAsidePath() const { return m_setAside; }

private:
    void load();
    void changed();
    // Writes after delay seconds unless a write is already due.
    void writeLater(double delay);
    void note(const QString& line);

    QString m_path;
    Scheduler& m_scheduler;
    SystemLog* m_log;
    plist::Dict m_domain;
    QString m_setAside;
    bool m_writable = true;
    bool m_dirty = false;
    TimerId m_pendingWrite = 0;
    // Writes have been failing since the last one that succeeded: told once, not at every try.
    bool m_failing = false;
    bool m_ending = false;
};

#pragma once

#include "platform/port/settings_store.h"

// An in-memory defaults domain. Counts the changes made to it, so that a test can tell that a
// getter wrote nothing or that a setter wrote once.
class SimSettingsStore : public SettingsStore {
public:
    SimSettingsStore() = default;
    explicit SimSettingsStore(const plist::Dict& domain)
        : m_domain(domain)
    {
    }

    std::optional<plist::Value> object(const QString& key) const override;
    void set(const QString& key, const plist::Value& value) override;
    void remove(const QString& key) override;
    plist::Dict dictionary() const override;
    void replaceAll(const plist::Dict& domain) override;
    bool flush() override;
    // Takes what was stored elsewhere (the file another copy saved), if anything was.
    void reload() override;

    // What another program saved to the domain since it was read; reload() takes it.
    void storeFromElsewhere(const plist::Dict& domain) { m_elsewhere = domain; }

    // set, remove and replaceAll calls so far.
    int writes() const { return m_writes; }
    int flushes() const { return m_flushes; }

private:
    plist::Dict m_domain;
    std::optional<plist::Dict> m_elsewhere;
    int m_writes = 0;
    int m_flushes = 0;
};

/*
 * Keeps settings in a dictionary in memory and counts changes and flushes; setting an equal value
 * still counts as a write.
 */
#include "sim_settings_store.h"

#include <utility>

std::optional<plist::Value> SimSettingsStore::object(const QString& key) const
{
    return plist::find(m_domain, key);
}

void SimSettingsStore::set(const QString& key, const plist::Value& value)
{
    m_domain.insert(key, value);
    ++m_writes;
}

void SimSettingsStore::remove(const QString& key)
{
    m_domain.remove(key);
    ++m_writes;
}

plist::Dict SimSettingsStore::dictionary() const
{
    return m_domain;
}

void SimSettingsStore::replaceAll(const plist::Dict& domain)
{
    m_domain = domain;
    ++m_writes;
}

bool SimSettingsStore::flush()
{
    ++m_flushes;
    return true;
}

void SimSettingsStore::reload()
{
    if (m_elsewhere) {
        // The exchange empties m_elsewhere, so a second reload() leaves later local changes alone.
        // Taking the stored domain doesn't count as a write.
        m_domain = *std::exchange(m_elsewhere, std::nullopt);
    }
}

/*
 * Keeps the defaults domain as one dictionary in memory and counts flushes and writes, even writes
 * that change nothing.
 */
#include "sim_defaults.h"

#include <utility>

std::optional<plist::Value> SimDefaults::object(const QString& key) const
{
    return plist::find(m_domain, key);
}

void SimDefaults::set(const QString& key, const plist::Value& value)
{
    m_domain.insert(key, value);
    ++m_writes;
}

void SimDefaults::remove(const QString& key)
{
    m_domain.remove(key);
    ++m_writes;
}

plist::Dict SimDefaults::dictionary() const
{
    return m_domain;
}

void SimDefaults::replaceAll(const plist::Dict& domain)
{
    m_domain = domain;
    ++m_writes;
}

bool SimDefaults::flush()
{
    ++m_flushes;
    return true;
}

void SimDefaults::reload()
{
    // Taken in once: the exchange empties m_elsewhere, so a second reload leaves m_domain alone.
    if (m_elsewhere) {
        m_domain = *std::exchange(m_elsewhere, std::nullopt);
    }
}

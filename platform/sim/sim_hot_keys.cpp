/*
 * Keeps registered chords with their handlers in one list and chords owned by other programs in a
 * set. Registration checks both, while press() searches the list alone, so a chord taken after its
 * registration still reaches its handler.
 */
#include "sim_hot_keys.h"

// A chord can be registered once at a time, even by this program. Failure returns 0, which cannot
// be mistaken for a real id because ids count up from 1.
HotKeyId SimHotKeys::registerHotKey(
    quint16 keyCode, quint64 modifiers, std::function<void()> pressed, QString* error)
{
    std::lock_guard lock(m_mutex);
    const bool ours = std::any_of(m_entries.begin(), m_entries.end(),
        [&](const Entry& e) { return e.keyCode == keyCode && e.modifiers == modifiers; });
    if (ours || m_taken.contains({ keyCode, modifiers })) {
        if (error) {
            *error = QStringLiteral("The key combination is taken by another program.");
        }
        return 0;
    }
    const HotKeyId id = m_nextId++;
    m_entries.append({ id, keyCode, modifiers, std::move(pressed) });
    return id;
}

void SimHotKeys::unregisterHotKey(HotKeyId id)
{
    std::lock_guard lock(m_mutex);
    m_entries.removeIf([id](const Entry& e) { return e.id == id; });
}

bool SimHotKeys::press(quint16 keyCode, quint64 modifiers)
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (e.keyCode == keyCode && e.modifiers == modifiers) {
                handler = e.handler;
            }
        }
    }
    // The handler was copied out and runs after the lock is released, so it may unregister its own
    // chord without destroying the function being executed or blocking other threads.
    if (!handler) {
        return false;
    }
    handler();
    return true;
}

void SimHotKeys::takeChord(quint16 keyCode, quint64 modifiers)
{
    std::lock_guard lock(m_mutex);
    m_taken.insert({ keyCode, modifiers });
}

void SimHotKeys::releaseChord(quint16 keyCode, quint64 modifiers)
{
    std::lock_guard lock(m_mutex);
    m_taken.remove({ keyCode, modifiers });
}

bool SimHotKeys::isRegistered(quint16 keyCode, quint64 modifiers) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const Entry& e) { return e.keyCode == keyCode && e.modifiers == modifiers; });
}

int SimHotKeys::registeredCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

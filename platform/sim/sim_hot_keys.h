#pragma once

#include "platform/port/hot_keys.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <mutex>

// Global hot keys of the simulated desktop: press() stands for the user pressing a chord
// anywhere. A chord owned by another program (takeChord) cannot be registered.
class SimHotKeys final : public HotKeys {
public:
    HotKeyId registerHotKey(
        quint16 keyCode, quint64 modifiers, std::function<void()> pressed, QString* error = nullptr) override;
    void unregisterHotKey(HotKeyId id) override;

    // Runs the handler of the chord on the calling thread; false when no handler has it (the
    // press then goes to the frontmost application).
    bool press(quint16 keyCode, quint64 modifiers);
    void takeChord(quint16 keyCode, quint64 modifiers);
    void releaseChord(quint16 keyCode, quint64 modifiers);
    bool isRegistered(quint16 keyCode, quint64 modifiers) const;
    int registeredCount() const;

private:
    struct Entry {
        HotKeyId id;
        quint16 keyCode;
        quint64 modifiers;
        std::function<void()> handler;
    };
    mutable std::recursive_mutex m_mutex;
    QList<Entry> m_entries;
    QSet<QPair<quint16, quint64>> m_taken;
    HotKeyId m_nextId = 1;
};

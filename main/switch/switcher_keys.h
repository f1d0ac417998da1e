#pragma once

#include "platform/port/hot_keys.h"
#include "platform/port/keyboard_grab.h"
#include "platform/port/scheduler.h"

#include <QList>

#include <memory>
#include <optional>

class Switcher;

// Alt+Tab until the shell's own key dispatch takes over: the slot chords (and their Shift forms)
// as hot keys, and the keyboard held from the opening until Alt is up, so that its release is
// seen however fast it comes. The keys while open: the slot's key steps (Shift: back), arrows
// move, Return commits, Escape closes or clears the search.
class SwitcherKeys {
public:
    SwitcherKeys(Switcher& switcher, HotKeys* hotKeys, KeyboardGrab* keyboard, Scheduler* scheduler);
    ~SwitcherKeys();
    void install();
    void uninstall();
    // One key event while the keyboard is held.
    void handle(const KeyboardGrab::Key& key);

    static constexpr quint64 kOption = 0x80000;
    static constexpr quint64 kShift = 0x20000;

private:
    void opened(bool back, int slot);
    void closeIfDone();

    Switcher& m_switcher;
    HotKeys* m_hotKeys;
    KeyboardGrab* m_keyboard;
    Scheduler* m_scheduler;
    QList<HotKeyId> m_ids;
    bool m_holding = false;
    int m_slot = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    SwitcherKeys(const SwitcherKeys&) = delete;
};

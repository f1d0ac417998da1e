#include "main/switch/switcher_keys.h"

#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"

SwitcherKeys::SwitcherKeys(Switcher& switcher, HotKeys* hotKeys, KeyboardGrab* keyboard, Scheduler* scheduler)
    : m_switcher(switcher)
    , m_hotKeys(hotKeys)
    , m_keyboard(keyboard)
    , m_scheduler(scheduler)
{
}

SwitcherKeys::~SwitcherKeys()
{
    uninstall();
}

void SwitcherKeys::install()
{
    if (!m_hotKeys || !m_ids.isEmpty()) {
        return;
    }
    for (int slot = 0; slot < 3; ++slot) {
        if (!SwitcherPrefs::slotOn(slot)) {
            continue;
        }
        const quint16 code = SwitcherPrefs::code(slot);
        for (bool back : { false, true }) {
            const HotKeyId id = m_hotKeys->registerHotKey(
                code, kOption | (back ? kShift : 0), [this, back, slot] { opened(back, slot); });
            if (id) {
                m_ids.append(id);
            }
        }
    }
}

void SwitcherKeys::uninstall()
{
    if (m_hotKeys) {
        for (HotKeyId id : m_ids) {
            m_hotKeys->unregisterHotKey(id);
        }
    }
    m_ids.clear();
    if (m_holding && m_keyboard) {
        m_keyboard->release();
    }
    m_holding = false;
}

void SwitcherKeys::opened(bool back, int slot)
{
    // While the keyboard is held the chord still comes as a hot key: it steps.
    if (m_holding) {
        m_switcher.step(back, m_slot, false);
        return;
    }
    if (!m_switcher.isOpen() && m_switcher.leftToFront()) {
        return;
    }
    m_slot = slot;
    m_switcher.step(back, slot, false);
    if (!m_switcher.isOpen() || !m_keyboard || m_holding) {
        return;
    }
    m_holding = m_keyboard->grab([this](const KeyboardGrab::Key& key) { handle(key); });
    // Alt may have come up before the keyboard was ours (a quick Alt+Tab, or xdotool): the
    // presses of the chord that came before its release are queued by now, so the commit waits
    // behind them.
    if (m_holding && !(m_keyboard->modifiersNow() & kOption) && m_scheduler) {
        std::weak_ptr<bool> alive = m_alive;
        m_scheduler->post([this, alive] {
            if (alive.expired()) {
                return;
            }
            if (m_switcher.isOpen() && !m_switcher.sticky() && !(m_keyboard->modifiersNow() & kOption)) {
                m_switcher.commit();
            }
            closeIfDone();
        });
    }
    closeIfDone();
}

void SwitcherKeys::handle(const KeyboardGrab::Key& key)
{
    if (!m_switcher.isOpen()) {
        closeIfDone();
        return;
    }
    if (!key.down) {
        if (key.isModifier && !(key.modifiers & kOption) && !m_switcher.sticky()) {
            m_switcher.commit();
        }
        closeIfDone();
        return;
    }
    const bool shift = key.modifiers & kShift;
    if (key.code == SwitcherPrefs::code(m_slot)) {
        // With Alt held the chord's hot key steps; without it (the switcher stays open) this does.
        if (!(key.modifiers & kOption)) {
            m_switcher.step(shift, m_slot, false);
        }
    } else {
        switch (key.code) {
        case 123:
            m_switcher.move(Switcher::Move::back);
            break;
        case 124:
            m_switcher.move(Switcher::Move::next);
            break;
        case 125:
            m_switcher.move(Switcher::Move::down);
            break;
        case 126:
            m_switcher.move(Switcher::Move::up);
            break;
        case 36:
        case 76:
            m_switcher.commit();
            break;
        case 53:
            m_switcher.searchEscape();
            break;
        default:
            break;
        }
    }
    closeIfDone();
}

void SwitcherKeys::closeIfDone()
{
    if (m_holding && !m_switcher.isOpen()) {
        m_holding = false;
        m_keyboard->release();
    }
}

#include "main/switch/switcher_keys.h"

#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"

SwitcherKeys::SwitcherKeys(Switcher& switcher, HotKeys* hotKeys, KeyboardGrab* keyboard)
    : m_switcher(switcher)
    , m_hotKeys(hotKeys)
    , m_keyboard(keyboard)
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
    // While the keyboard is held its events come through handle(); a hot key that fires too is
    // the same press.
    if (m_holding) {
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
    // Alt may have come up before the keyboard was ours: then this was a quick Alt+Tab.
    if (m_holding && !(m_keyboard->modifiersNow() & kOption) && !m_switcher.sticky()) {
        m_switcher.commit();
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
        m_switcher.step(shift, m_slot, false);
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

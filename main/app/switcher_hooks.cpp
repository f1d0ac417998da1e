/*
 * Passes the key hooks' questions and commands to the Switcher given at construction and keeps no
 * state of its own. Questions about slots go to SwitcherPrefs at each call instead, so nothing
 * here has to be refreshed when the settings change. Moves and acts are translated from the
 * interface's enums to the switcher's.
 */
#include "main/app/switcher_hooks.h"

#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"

// Only a reference is kept, so the switcher must outlive this object.
SwitcherHooks::SwitcherHooks(Switcher& switcher)
    : m_switcher(switcher)
{
}

bool SwitcherHooks::isOpen() const
{
    return m_switcher.isOpen();
}

bool SwitcherHooks::searching() const
{
    return m_switcher.searching();
}

bool SwitcherHooks::sticky() const
{
    return m_switcher.sticky();
}

bool SwitcherHooks::leftToFrontApp() const
{
    return m_switcher.leftToFront();
}

std::optional<int> SwitcherHooks::slotForKey(quint16 keyCode) const
{
    return SwitcherPrefs::slot(keyCode);
}

QList<quint16> SwitcherHooks::slotKeys() const
{
    QList<quint16> keys;
    for (int slot = 0; slot < 3; ++slot) {
        // Slots that are off are left out, and a key shared by two slots is listed once: codes 48,
        // 50, 48 give 48, 50.
        if (SwitcherPrefs::slotOn(slot) && !keys.contains(SwitcherPrefs::code(slot))) {
            keys.append(SwitcherPrefs::code(slot));
        }
    }
    return keys;
}

void SwitcherHooks::step(bool back, int slot, bool stayOpen)
{
    m_switcher.step(back, slot, stayOpen);
}

void SwitcherHooks::commit()
{
    m_switcher.commit();
}

void SwitcherHooks::cancel()
{
    m_switcher.cancel();
}

void SwitcherHooks::move(Move m)
{
    using M = Switcher::Move;
    // In the order of SwitcherControl::Move.
    static constexpr M to[] = { M::next, M::back, M::up, M::down };
    // The enum value is the index, unchecked: a value added to SwitcherControl::Move needs its
    // entry in the table too, or this reads past the end.
    m_switcher.move(to[int(m)]);
}

void SwitcherHooks::pick(int tile)
{
    m_switcher.pick(tile);
}

void SwitcherHooks::act(Act a)
{
    using A = Switcher::Act;
    // In the order of SwitcherControl::Act.
    static constexpr A to[] = { A::fullScreen, A::hide, A::quit, A::close, A::minimize };
    m_switcher.act(to[int(a)]);
}

void SwitcherHooks::commitAndSnap(SnapZone zone)
{
    m_switcher.commitAndSnap(zone);
}

void SwitcherHooks::beginSearch()
{
    m_switcher.beginSearch();
}

void SwitcherHooks::searchType(const QString& text)
{
    m_switcher.searchType(text);
}

void SwitcherHooks::searchBackspace()
{
    m_switcher.searchBackspace();
}

void SwitcherHooks::searchEscape()
{
    m_switcher.searchEscape();
}

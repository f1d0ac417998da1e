#include "main/app/switcher_hooks.h"

#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"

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
    switch (m) {
    case Move::next:
        m_switcher.move(Switcher::Move::next);
        break;
    case Move::back:
        m_switcher.move(Switcher::Move::back);
        break;
    case Move::up:
        m_switcher.move(Switcher::Move::up);
        break;
    case Move::down:
        m_switcher.move(Switcher::Move::down);
        break;
    }
}

void SwitcherHooks::pick(int tile)
{
    m_switcher.pick(tile);
}

void SwitcherHooks::act(Act a)
{
    switch (a) {
    case Act::fullScreen:
        m_switcher.act(Switcher::Act::fullScreen);
        break;
    case Act::hide:
        m_switcher.act(Switcher::Act::hide);
        break;
    case Act::quit:
        m_switcher.act(Switcher::Act::quit);
        break;
    case Act::close:
        m_switcher.act(Switcher::Act::close);
        break;
    case Act::minimize:
        m_switcher.act(Switcher::Act::minimize);
        break;
    }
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

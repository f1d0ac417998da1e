#include "main/switch/switcher_keys.h"

#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "platform/port/keys.h"

namespace {

bool has(const InputEvent& e, quint64 flag)
{
    return (e.flags & flag) != 0;
}

bool hasLetterOrNumber(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

} // namespace

SwitcherKeys::SwitcherKeys(SwitcherInput& switcher)
    : m_switcher(switcher)
{
}

bool SwitcherKeys::isOpen() const
{
    return m_switcher.isOpen();
}

QList<quint16> SwitcherKeys::slotKeys() const
{
    return m_switcher.slotKeys();
}

std::optional<int> SwitcherKeys::tileNumber(quint16 keyCode)
{
    switch (keyCode) {
    case Key::digit1:
        return 1;
    case Key::digit2:
        return 2;
    case Key::digit3:
        return 3;
    case Key::digit4:
        return 4;
    case Key::digit5:
        return 5;
    case Key::digit6:
        return 6;
    case Key::digit7:
        return 7;
    case Key::digit8:
        return 8;
    case Key::digit9:
        return 9;
    default:
        return std::nullopt;
    }
}

bool SwitcherKeys::key(const InputEvent& e, bool windows, const Post& post)
{
    SwitcherInput& s = m_switcher;
    if (e.type == InputType::FlagsChanged) {
        // Releasing Alt commits the choice. A fast Alt+Tab can release Alt before the posted step
        // has opened the switcher: the commit then waits behind it, and both decide when they run.
        const bool opening = m_stepsQueued > 0;
        if ((s.isOpen() || opening) && !has(e, KeyFlag::option) && (opening || !s.sticky())) {
            post([&s] {
                if (s.isOpen() && !s.sticky()) {
                    s.commit();
                }
            });
        }
        return false;
    }
    if (e.type != InputType::KeyDown) {
        return false;
    }
    if (chord(e, windows, post)) {
        return true;
    }
    if (!s.isOpen()) {
        return false;
    }
    return s.searching() ? openSearching(e, post) : openBrowsing(e, windows, post);
}

bool SwitcherKeys::chord(const InputEvent& e, bool windows, const Post& post)
{
    SwitcherInput& s = m_switcher;
    if (!has(e, KeyFlag::option) || !Settings::altTab()) {
        return false;
    }
    const std::optional<int> slot = s.slotForKey(e.keyCode);
    if (!slot || (!s.isOpen() && s.leftToFront())) {
        return false;
    }
    const bool cmd = has(e, KeyFlag::command), ctrl = has(e, KeyFlag::control);
    const bool back = has(e, KeyFlag::shift);
    bool stayOpen = false;
    if (!cmd && !ctrl) {
        stayOpen = false;
    } else if ((windows && cmd && !ctrl) || (!windows && ctrl && !cmd)) {
        stayOpen = true;
    } else {
        return false;
    }
    const int n = *slot;
    ++m_stepsQueued;
    post([this, &s, back, n, stayOpen] {
        --m_stepsQueued;
        s.step(back, n, stayOpen);
    });
    return true;
}

bool SwitcherKeys::openBrowsing(const InputEvent& e, bool windows, const Post& post)
{
    SwitcherInput& s = m_switcher;
    const bool shift = has(e, KeyFlag::shift);
    const quint16 k = e.keyCode;
    if (!(e.flags & (KeyFlag::option | KeyFlag::command | KeyFlag::control))) {
        static const QList<quint16> special { Key::tab, Key::deleteKey, Key::escape, Key::returnKey,
            Key::keypadEnter, Key::left, Key::right, Key::down, Key::up };
        if (!special.contains(k) && hasLetterOrNumber(e.characters)) {
            const QString text = e.characters;
            post([&s, text] {
                s.beginSearch();
                s.searchType(text);
            });
            return true;
        }
    }
    if (has(e, KeyFlag::option)) {
        if (const std::optional<int> tile = tileNumber(k)) {
            const int n = *tile;
            post([&s, n] { s.pick(n); });
            return true;
        }
    }
    const bool snap = shift || (windows && has(e, KeyFlag::control));
    using M = SwitcherInput::Move;
    using A = SwitcherInput::Act;
    auto act = [&](A a) { post([&s, a] { s.act(a); }); };
    auto move = [&](M m) { post([&s, m] { s.move(m); }); };
    auto snapTo = [&](SnapZone z) { post([&s, z] { s.commitAndSnap(z); }); };
    switch (k) {
    case Key::s:
        post([&s] { s.beginSearch(); });
        break;
    case Key::f:
        act(A::fullScreen);
        break;
    case Key::h:
        act(A::hide);
        break;
    case Key::q:
        act(A::quit);
        break;
    case Key::w:
        act(A::close);
        break;
    case Key::m:
        act(A::minimize);
        break;
    case Key::returnKey:
    case Key::keypadEnter:
        post([&s] { s.commit(); });
        break;
    case Key::tab:
        move(shift ? M::back : M::next);
        break;
    case Key::escape:
        post([&s] { s.cancel(); });
        break;
    case Key::left:
        snap ? snapTo(SnapZone::left) : move(M::back);
        break;
    case Key::right:
        snap ? snapTo(SnapZone::right) : move(M::next);
        break;
    case Key::up:
        snap ? snapTo(SnapZone::full) : move(M::up);
        break;
    case Key::down:
        move(M::down);
        break;
    default:
        break;
    }
    return true;
}

bool SwitcherKeys::openSearching(const InputEvent& e, const Post& post)
{
    SwitcherInput& s = m_switcher;
    using M = SwitcherInput::Move;
    auto move = [&](M m) { post([&s, m] { s.move(m); }); };
    switch (e.keyCode) {
    case Key::tab:
        move(has(e, KeyFlag::shift) ? M::back : M::next);
        break;
    case Key::deleteKey:
        post([&s] { s.searchBackspace(); });
        break;
    case Key::escape:
        post([&s] { s.searchEscape(); });
        break;
    case Key::returnKey:
    case Key::keypadEnter:
        post([&s] { s.commit(); });
        break;
    case Key::left:
        move(M::back);
        break;
    case Key::right:
        move(M::next);
        break;
    case Key::up:
        move(M::up);
        break;
    case Key::down:
        move(M::down);
        break;
    default:
        if (!(e.flags & (KeyFlag::control | KeyFlag::command)) && !e.characters.isEmpty()) {
            const QString text = e.characters;
            post([&s, text] { s.searchType(text); });
        }
        break;
    }
    return true;
}

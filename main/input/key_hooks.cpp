#include "main/input/key_hooks.h"

#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/scheduler.h"

namespace {

int recorders = 0;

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

KeyHooks::KeyHooks(Scheduler& scheduler, InputTargets& targets)
    : m_scheduler(scheduler)
    , m_targets(targets)
{
}

void KeyHooks::beginRecording()
{
    ++recorders;
}

void KeyHooks::endRecording()
{
    recorders = qMax(0, recorders - 1);
}

bool KeyHooks::recording()
{
    return recorders > 0;
}

std::optional<int> KeyHooks::tileNumber(quint16 keyCode)
{
    switch (keyCode) {
    case 18:
        return 1;
    case 19:
        return 2;
    case 20:
        return 3;
    case 21:
        return 4;
    case 23:
        return 5;
    case 22:
        return 6;
    case 26:
        return 7;
    case 28:
        return 8;
    case 25:
        return 9;
    default:
        return std::nullopt;
    }
}

void KeyHooks::queue(std::function<void(SwitcherControl&)> call)
{
    SwitcherControl* s = m_targets.switcher;
    if (!s) {
        return;
    }
    m_scheduler.post([this, s, call = std::move(call)] {
        call(*s);
        if (afterSwitcherCall) {
            afterSwitcherCall();
        }
    });
}

bool KeyHooks::handle(const InputEvent& e)
{
    if (e.type != InputType::KeyDown && e.type != InputType::FlagsChanged) {
        return false;
    }
    // A recorder must see the keys as typed (the switcher's key setting records Alt+Tab itself).
    if (recording()) {
        return false;
    }
    const bool windows = KeyLayouts::windowsLayout(Settings::keyLayout());
    SwitcherControl* s = m_targets.switcher;

    if (e.type == InputType::FlagsChanged) {
        // Releasing Alt commits the choice. A fast Alt+Tab can release Alt before the queued step
        // has opened the switcher: the commit then waits behind it, and both decide when they run.
        const bool opening = m_stepsQueued > 0;
        if (s && (s->isOpen() || opening) && !has(e, KeyFlag::option) && (opening || !s->sticky())) {
            queue([](SwitcherControl& sw) {
                if (sw.isOpen() && !sw.sticky()) {
                    sw.commit();
                }
            });
        }
        return false;
    }

    if (switcherChord(e, windows)) {
        return true;
    }
    if (!s || !s->isOpen()) {
        return closed(e, windows);
    }
    return s->searching() ? openSearching(e) : openBrowsing(e, windows);
}

bool KeyHooks::switcherChord(const InputEvent& e, bool windows)
{
    SwitcherControl* s = m_targets.switcher;
    if (!s || !has(e, KeyFlag::option) || !Settings::altTab()) {
        return false;
    }
    const std::optional<int> slot = s->slotForKey(e.keyCode);
    if (!slot || (!s->isOpen() && s->leftToFrontApp())) {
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
    queue([this, back, n, stayOpen](SwitcherControl& sw) {
        --m_stepsQueued;
        sw.step(back, n, stayOpen);
    });
    return true;
}

bool KeyHooks::closed(const InputEvent& e, bool windows)
{
    ShortcutPack::isRepeat = e.autorepeat;
    const bool cmd = has(e, KeyFlag::command), ctrl = has(e, KeyFlag::control);
    const bool opt = has(e, KeyFlag::option), shift = has(e, KeyFlag::shift);

    const bool winD = windows ? ctrl && !opt : opt && !ctrl;
    if (e.keyCode == keyD && winD && !cmd && !shift && Settings::winD()) {
        if (!e.autorepeat && m_targets.toggleDesktop) {
            m_scheduler.post(m_targets.toggleDesktop);
        }
        return true;
    }
    const bool winV = windows ? ctrl && !cmd && !opt : ctrl && opt && !cmd;
    if (e.keyCode == keyV && winV && !shift && Settings::clipboardHistory()) {
        if (!e.autorepeat && m_targets.clipboardMenu) {
            m_scheduler.post(m_targets.clipboardMenu);
        }
        return true;
    }
    if (m_targets.shortcutTable && m_targets.shortcutTable(e.keyCode, cmd, ctrl, opt, shift, windows)) {
        return true;
    }
    if (m_targets.finderCut && m_targets.finderCut(e)) {
        return true;
    }
    return false;
}

bool KeyHooks::openBrowsing(const InputEvent& e, bool windows)
{
    const bool shift = has(e, KeyFlag::shift);
    const quint16 k = e.keyCode;
    if (!(e.flags & (KeyFlag::option | KeyFlag::command | KeyFlag::control))) {
        static const QList<quint16> special { tab, deleteKey, escape, returnKey, keypadEnter, left, right,
            down, up };
        if (!special.contains(k) && hasLetterOrNumber(e.characters)) {
            const QString text = e.characters;
            queue([text](SwitcherControl& sw) {
                sw.beginSearch();
                sw.searchType(text);
            });
            return true;
        }
    }
    if (has(e, KeyFlag::option)) {
        if (const std::optional<int> tile = tileNumber(k)) {
            const int n = *tile;
            queue([n](SwitcherControl& sw) { sw.pick(n); });
            return true;
        }
    }
    const bool snap = shift || (windows && has(e, KeyFlag::control));
    using M = SwitcherControl::Move;
    using A = SwitcherControl::Act;
    auto act = [this](A a) { queue([a](SwitcherControl& sw) { sw.act(a); }); };
    auto move = [this](M m) { queue([m](SwitcherControl& sw) { sw.move(m); }); };
    auto snapTo = [this](SnapZone z) { queue([z](SwitcherControl& sw) { sw.commitAndSnap(z); }); };
    switch (k) {
    case keyS:
        queue([](SwitcherControl& sw) { sw.beginSearch(); });
        break;
    case keyF:
        act(A::fullScreen);
        break;
    case keyH:
        act(A::hide);
        break;
    case keyQ:
        act(A::quit);
        break;
    case keyW:
        act(A::close);
        break;
    case keyM:
        act(A::minimize);
        break;
    case returnKey:
    case keypadEnter:
        queue([](SwitcherControl& sw) { sw.commit(); });
        break;
    case tab:
        move(shift ? M::back : M::next);
        break;
    case escape:
        queue([](SwitcherControl& sw) { sw.cancel(); });
        break;
    case left:
        snap ? snapTo(SnapZone::left) : move(M::back);
        break;
    case right:
        snap ? snapTo(SnapZone::right) : move(M::next);
        break;
    case up:
        snap ? snapTo(SnapZone::full) : move(M::up);
        break;
    case down:
        move(M::down);
        break;
    default:
        break;
    }
    return true;
}

bool KeyHooks::openSearching(const InputEvent& e)
{
    using M = SwitcherControl::Move;
    auto move = [this](M m) { queue([m](SwitcherControl& sw) { sw.move(m); }); };
    switch (e.keyCode) {
    case tab:
        move(has(e, KeyFlag::shift) ? M::back : M::next);
        break;
    case deleteKey:
        queue([](SwitcherControl& sw) { sw.searchBackspace(); });
        break;
    case escape:
        queue([](SwitcherControl& sw) { sw.searchEscape(); });
        break;
    case returnKey:
    case keypadEnter:
        queue([](SwitcherControl& sw) { sw.commit(); });
        break;
    case left:
        move(M::back);
        break;
    case right:
        move(M::next);
        break;
    case up:
        move(M::up);
        break;
    case down:
        move(M::down);
        break;
    default:
        if (!(e.flags & (KeyFlag::control | KeyFlag::command)) && !e.characters.isEmpty()) {
            const QString text = e.characters;
            queue([text](SwitcherControl& sw) { sw.searchType(text); });
        }
        break;
    }
    return true;
}

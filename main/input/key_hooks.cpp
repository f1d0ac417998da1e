/*
 * Decides for one keyboard event whether the shell takes it, and queues the resulting action
 * instead of running it. The event passes the recorder check, then the switcher, and a key-down
 * goes on to closed(), where the first match ends the search. Swallowing and acting are separate:
 * a chord can be taken while nothing is queued.
 */
#include "main/input/key_hooks.h"

#include "main/core/settings.h"
#include "main/input/key_focus.h"
#include "main/input/key_layout.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/keys.h"
#include "platform/port/scheduler.h"

namespace {

int recorders = 0;

bool has(const InputEvent& e, quint64 flag)
{
    return (e.flags & flag) != 0;
}

} // namespace

KeyHooks::KeyHooks(Scheduler& scheduler, InputTargets& targets)
    : m_scheduler(scheduler)
    , m_targets(targets)
    , m_postSwitcherCall([this](std::function<void()> call) {
        // afterSwitcherCall is read when the queued call runs, so it may be set after
        // construction.
        m_scheduler.post([this, call = std::move(call)] {
            call();
            if (afterSwitcherCall) {
                afterSwitcherCall();
            }
        });
    })
{
}

void KeyHooks::beginRecording()
{
    ++recorders;
}

void KeyHooks::endRecording()
{
    // An end without a begin stays at zero, so the next begin still counts as one.
    recorders = qMax(0, recorders - 1);
}

bool KeyHooks::recording()
{
    return recorders > 0;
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
    // The switcher's keys are its own: it is asked first and decides on Alt+Tab, the release of
    // Alt and every key while it is open.
    if (m_targets.switcher && m_targets.switcher->key(e, windows, m_postSwitcherCall)) {
        return true;
    }
    // The switcher has seen the modifier change by now; the chords below need a key.
    if (e.type == InputType::FlagsChanged) {
        return false;
    }
    return closed(e, windows);
}

bool KeyHooks::closed(const InputEvent& e, bool windows)
{
    // Set before the shortcut table runs, which tells a held key from a new press by it.
    ShortcutPack::isRepeat = e.autorepeat;
    const bool cmd = has(e, KeyFlag::command), ctrl = has(e, KeyFlag::control);
    const bool opt = has(e, KeyFlag::option), shift = has(e, KeyFlag::shift);

    // Control+D in the Windows laptop layout, Option+D elsewhere.
    const bool winD = windows ? ctrl && !opt : opt && !ctrl;
    if (e.keyCode == Key::d && winD && !cmd && !shift && Settings::winD()) {
        // An autorepeat or a missing target queues nothing, but the chord is still swallowed.
        if (!e.autorepeat && m_targets.toggleDesktop) {
            m_scheduler.post(KeyFocus::bind(m_targets.toggleDesktop));
        }
        return true;
    }
    const bool winV = windows ? ctrl && !cmd && !opt : ctrl && opt && !cmd;
    if (e.keyCode == Key::v && winV && !shift && Settings::clipboardHistory()) {
        if (!e.autorepeat && m_targets.clipboardMenu) {
            m_scheduler.post(KeyFocus::bind(m_targets.clipboardMenu));
        }
        return true;
    }
    if (m_targets.shortcutTable && m_targets.shortcutTable(e, windows)) {
        return true;
    }
    if (m_targets.fileCut && m_targets.fileCut(e)) {
        return true;
    }
    return false;
}

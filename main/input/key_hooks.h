#pragma once

// main/input: the keyboard and mouse hooks.
//
// Owns: the routing of the program's one event tap (WheelZoom, wheel_zoom.h: the title bar, the
// mouse fixes, the Win key, the key hooks, the wheel's zoom; the chords taken as grabs where the tap
// cannot swallow), the key dispatcher (KeyHooks, this file), the Win key (win_key.h), the shortcut
// table of Windows chords (ShortcutPack, shortcut_pack.h), modifier remapping (key_remap.h), the
// keyboard layout (key_layout.h), the mouse's Windows habits (mouse_fix.h), file cut and paste
// (file_cut.h), plain paste (plain_paste.h) and key focus (key_focus.h, focus_probe.h).
//
// Entry points: WheelZoom::shared(), targets(), install(), watchPermission(), giveBack();
// KeyHooks::handle(); ShortcutPack::handle() and targets(); KeyRemap::apply(). Where the actions go
// is InputTargets and ShortcutTargets, filled by main/app (wireInputTargets, wireShortcuts); the
// switcher's keys are asked first through SwitcherKeyFilter (input_targets.h), so that the hooks
// never include the switcher. Decisions are made inside the tap's callback; every action is queued
// on the main queue. What each chord does on X11 is in docs/running.md.
//
// Ports: EventTap and ModifierMapping, Scheduler, keys.h, Workspace, Clipboard, SyntheticKeys,
// FileManager, Accessibility.
//
// Tests: tests/input (key hooks, remapping, shortcut table, Win key, wheel zoom, cut and paste, key
// focus, with key scripts); tests/x11/x11_keys_test.cpp, x11_hot_keys_test.cpp,
// shortcuts_x11_test.cpp, shortcut_bar_x11_test.cpp, key_focus_x11_test.cpp; bench/ for a key through
// the dispatcher.
//
// Must not include: main/switch, main/settings, main/start or main/bar (they include input) or
// main/app; it includes core and snap only.

#include "main/input/input_targets.h"
#include "platform/port/event_tap.h"

class Scheduler;

// The keyboard dispatcher: decides for every key-down and modifier change that the tap passes on
// whether it belongs to the shell (the switcher's keys, which the switcher decides itself, then
// Win+D, Win+V, the shortcut table, file cut and paste) and is to be swallowed. Reads state inside
// the callback; every action is queued on the main queue, in the order the keys came.
class KeyHooks {
public:
    KeyHooks(Scheduler& scheduler, InputTargets& targets);

    // True: swallow the event.
    bool handle(const InputEvent& event);

    // While a key field of the shell records a chord, every event reaches it untouched. Counted: each
    // begin needs its end.
    static void beginRecording();
    static void endRecording();
    static bool recording();

    // Called after every queued switcher call (the backend takes the keyboard while it is open).
    std::function<void()> afterSwitcherCall;

private:
    bool closed(const InputEvent& e, bool windows);

    Scheduler& m_scheduler;
    InputTargets& m_targets;
    SwitcherKeyFilter::Post m_postSwitcherCall;
};

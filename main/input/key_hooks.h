#pragma once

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

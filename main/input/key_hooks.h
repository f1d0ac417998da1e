#pragma once

#include "main/input/input_targets.h"
#include "platform/port/event_tap.h"

class Scheduler;

// The keyboard dispatcher: decides for every key-down and modifier change that the tap passes on
// whether it belongs to the shell (the switcher's keys, Win+D, Win+V, the shortcut table, file cut
// and paste) and is to be swallowed. Reads state inside the callback; every action is queued on
// the main queue, in the order the keys came.
class KeyHooks {
public:
    KeyHooks(Scheduler& scheduler, InputTargets& targets);

    // True: swallow the event.
    bool handle(const InputEvent& event);

    // Virtual key codes the dispatcher names.
    enum Key : quint16 {
        tab = 48,
        returnKey = 36,
        keypadEnter = 76,
        escape = 53,
        deleteKey = 51,
        left = 123,
        right = 124,
        down = 125,
        up = 126,
        keyD = 2,
        keyV = 9,
        keyS = 1,
        keyF = 3,
        keyH = 4,
        keyQ = 12,
        keyW = 13,
        keyM = 46,
    };
    // 1...9 for the digit keys of the main block; nothing for others.
    static std::optional<int> tileNumber(quint16 keyCode);

    // While a key field of the shell records a chord, every event reaches it untouched. Counted: each
    // begin needs its end.
    static void beginRecording();
    static void endRecording();
    static bool recording();

    // Called after every queued switcher call (the backend takes the keyboard while it is open).
    std::function<void()> afterSwitcherCall;

private:
    bool switcherChord(const InputEvent& e, bool windows);
    bool closed(const InputEvent& e, bool windows);
    bool openBrowsing(const InputEvent& e, bool windows);
    bool openSearching(const InputEvent& e);
    void queue(std::function<void(SwitcherControl&)> call);

    Scheduler& m_scheduler;
    InputTargets& m_targets;
    // Steps of the switcher queued and not yet run.
    int m_stepsQueued = 0;
};

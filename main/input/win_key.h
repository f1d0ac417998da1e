#pragma once

#include "platform/port/event_tap.h"

#include <functional>
#include <limits>

class Scheduler;

// The Win key tapped alone opens or closes the Start menu. In the Windows laptop layout the Win
// key is Control: pressed and released alone within 0.6 s, with no key, click, wheel or other
// modifier in between. Never swallows anything.
class WinKey {
public:
    WinKey(Scheduler& scheduler, std::function<void()> toggleStart);
    void handle(const InputEvent& event);

    static constexpr double tapLimit = 0.6;

private:
    Scheduler& m_scheduler;
    std::function<void()> m_toggleStart;
    bool m_down = false;
    bool m_usedWithOtherKey = false;
    double m_pressedAt = -std::numeric_limits<double>::infinity();
};

#pragma once

#include "platform/port/event_tap.h"

// The mouse's Windows habits: the wheel's direction and the side buttons as Back and Forward.
namespace MouseFix {

// Reverses the vertical deltas in place when Settings::windowsWheel() asks for it and the system
// scrolls naturally (or does not say); trackpads (continuous) keep their direction.
void windowsWheel(InputEvent& event, const EventTap& tap);

// Side buttons 3 and 4 as Command+"[" and Command+"]" when Settings::mouseSideButtons() is on: posted
// on the down event; true (swallow) for down and up. False for every other button.
bool sideButton(const InputEvent& event, EventTap& tap);

} // namespace MouseFix

#pragma once

#include "platform/port/event_tap.h"

#include <optional>

// Cut and paste of files in the file manager, where the file manager does not do it itself: the cut
// copies the selected items, and the next paste, while nothing else was copied since, moves them
// here. Where applications already have the Windows habits (the file manager moves on its own cut
// and paste) it takes no key. Main thread.
namespace FileCut {
// The dispatcher's call after the table passed: true when it took the key.
bool handle(const InputEvent& event);
// A text element has the keyboard focus (renaming a file cuts text, not files).
bool typingText();
// Records the cut at this clipboard change count and arms the paste 0.3 s later when the count moved.
void armed(int after);
// A cut is armed and nothing was copied since.
bool isArmed();
void disarm();
// Idle, waiting for the cut's copy, or armed: what a test sees.
enum class State { idle, waiting, armed };
State state();
void reset();

constexpr double armDelay = 0.3;
} // namespace FileCut

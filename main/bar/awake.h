#pragma once

// "Always on": keeps the machine awake while the stored choice is on.
namespace Awake {
bool isOn();
void toggle();
// Releases the assertion; the stored choice stays.
void off();
// Takes the assertion again when the stored choice is on.
void restore();
} // namespace Awake

#pragma once

// Modifier-key remapping by keyboard layout (Settings::keyLayout()).
namespace KeyRemap {
// Sets the system-wide remapping of the chosen layout.
void apply();
// Clears it: on quit and on a stop signal.
void clear();
} // namespace KeyRemap

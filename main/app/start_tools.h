#pragma once

// Wires the Start menu's tools to the rest of the shell: the Run dialog to the main bar and its
// Start menu, the tray's processor and memory meters and the power menu to the Task Manager and
// the Run dialog, the power menu's "always on" to the bar's awake switch.
void wireStartTools();

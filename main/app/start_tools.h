#pragma once

// Wires the Start menu's tools to the rest of the shell: the Run dialog to the main bar and its
// Start menu, the tray's processor and memory meters to the Task Manager.
void wireStartTools();

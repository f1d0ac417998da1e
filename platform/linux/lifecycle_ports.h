#pragma once

struct Platform;

// Fills the ports of the program's own lifecycle: other copies, stop signals, notifications between
// programs. Needs the application object.
void addLifecyclePorts(Platform& platform);

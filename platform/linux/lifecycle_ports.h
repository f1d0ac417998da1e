#pragma once

#include <QString>

struct Platform;

// Fills the ports of the program's own lifecycle: other copies, stop signals, notifications between
// programs, its memory. Needs the application object. lockPath: the settings domain's lock, which
// names the running copy; empty for a run that looks for no copies.
void addLifecyclePorts(Platform& platform, const QString& lockPath);

#pragma once

#include "main/switch/switcher_deps.h"

#include <QString>

// The switcher's view of the running shell (the bars' window list and applications, snapping), made
// here, where every subsystem is known, so that the switcher never includes the bar.
SwitcherDeps shellSwitcherDeps();

// The switcher report of the running shell: its own gathering on a switcher without a panel.
QString shellSwitcherReport();

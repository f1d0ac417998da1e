#pragma once

// Calls into the snapping subsystem's desktop behaviours, which are built with it: the
// show-desktop toggle behind the bar's strip, and the full-screen sweep run on every heartbeat.
namespace DesktopHooks {
void toggleDesktop();
void sweepFullScreen();
}

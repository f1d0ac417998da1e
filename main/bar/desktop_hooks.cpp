/*
 * Forwards the bar's two desktop requests to the snapping code.
 */
#include "main/bar/desktop_hooks.h"

#include "main/snap/desktop_toggle.h"
#include "main/snap/one_desktop.h"
#include "platform/port/platform.h"

namespace DesktopHooks {
void toggleDesktop()
{
    // Without a workspace or accessibility port nothing happens.
    if (hasPlatform() && platform().workspace && platform().accessibility) {
        DesktopToggle::shared().toggle();
    }
}
void sweepFullScreen()
{
    OneDesktop::sweep();
}
} // namespace DesktopHooks

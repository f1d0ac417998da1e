#include "main/bar/desktop_hooks.h"

namespace DesktopHooks {
void toggleDesktop()
{
}
void sweepFullScreen()
{
}
}

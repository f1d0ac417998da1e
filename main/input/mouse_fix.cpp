/*
 * Gives the wheel and the side buttons their Windows behaviour, and leaves both alone where
 * applications have those habits already.
 */
#include "main/input/mouse_fix.h"

#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "platform/port/keys.h"

namespace MouseFix {

void windowsWheel(InputEvent& event, const EventTap& tap)
{
    if (tap.appsHaveWindowsHabits() || !Settings::windowsWheel() || event.continuous) {
        return;
    }
    // Only an explicit "not natural" means the system already scrolls the Windows way.
    if (tap.naturalScrolling() == false) {
        return;
    }
    // The three forms of the delta turn together, so that they agree whichever one an application
    // reads.
    event.lineDelta = -event.lineDelta;
    event.fixedDelta = -event.fixedDelta;
    event.pointDelta = -event.pointDelta;
}

bool sideButton(const InputEvent& event, EventTap& tap)
{
    if (tap.appsHaveWindowsHabits() || !Settings::mouseSideButtons()
        || (event.button != 3 && event.button != 4)) {
        return false;
    }
    if (event.type == InputType::OtherMouseDown) {
        tap.postKey(event.button == 3 ? Key::leftBracket : Key::rightBracket, KeyFlag::command);
    }
    // The release is swallowed too, so no application sees half a click.
    return true;
}

} // namespace MouseFix

/*
 * Reads and sets the display's brightness through the platform's backlight, and does nothing where
 * there is none.
 */
#include "main/bar/tray/brightness.h"

#include "platform/port/backlight.h"
#include "platform/port/platform.h"

#include <algorithm>
#include <cmath>

namespace {
Backlight* backlight()
{
    return hasPlatform() ? platform().backlight : nullptr;
}
} // namespace

std::optional<float> Brightness::get()
{
    if (auto* b = backlight()) {
        if (auto v = b->brightness()) {
            return float(*v);
        }
    }
    return std::nullopt;
}

void Brightness::set(float value)
{
    // std::clamp lets a NaN through, so a value that is not finite is dropped before it; 1.2 is
    // set as 1.
    if (auto* b = backlight(); b && std::isfinite(value)) {
        b->setBrightness(std::clamp(double(value), 0.0, 1.0));
    }
}

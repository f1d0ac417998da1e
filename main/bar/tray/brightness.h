#pragma once

#include <optional>

// The built-in display's brightness, through the platform's backlight.
namespace Brightness {
// 0...1; nothing without a backlight that can be read.
std::optional<float> get();
void set(float value);
} // namespace Brightness

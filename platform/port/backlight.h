#pragma once

#include <optional>

// The brightness of the built-in display.
class Backlight {
public:
    virtual ~Backlight() = default;
    // 0...1; nothing when the display's brightness cannot be read.
    virtual std::optional<double> brightness() = 0;
    virtual void setBrightness(double value) = 0;
};

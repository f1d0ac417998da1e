#pragma once

#include "platform/port/geometry.h"

// The auto-hide rule of one bar, checked every 0.15 s: a shown bar hides 0.8 s after the pointer
// left it (with a margin of 4 points above and below), a hidden one comes back when the pointer
// touches the screen edge where the bar lives; an open Start menu or preview strip keeps it shown.
struct AutoHide {
    bool autoHidden = false;
    double lastActive = 0; // seconds

    enum class Step { None, OrderOut, OrderFront };

    // pointer in interface coordinates; barRect the bar's rectangle on its screen; panelFrame the
    // bar window's frame; busy: the Start menu or the preview strip is visible.
    Step check(
        Point pointer, const Rect& barRect, bool barTop, const Rect& panelFrame, bool busy, double now);
};

// How long a shown bar stays after its last active moment.
inline constexpr double autoHideDelay = 0.8;

#pragma once

#include "platform/port/geometry.h"

#include <optional>

// The bar's numbers, apart from any widget (points; interface coordinates unless said otherwise).

// The bar's window on a screen of frame F and visible frame V: along the bottom edge of F, or
// with top directly under the menu bar (the gap between F's top and V's top).
Rect barRectFor(const Rect& frame, const Rect& visibleFrame, bool top, double barHeight);

// The Start logo's drawn size for an image of imageSize on a bar of barHeight: 0.66 of the height
// and the image's proportions, both rounded halves away from zero.
Size logoSize(const Size& imageSize, double barHeight);
// The Start button's width: the logo's width + 4 with the logo, else 80.
double startButtonWidth(std::optional<double> logoWidth);

// The keep-above rule: the size a window must take so that it ends at the bar's top edge, or
// nothing when it is left alone. screen is the bar's screen in Accessibility coordinates, frame the
// window's.
std::optional<Size> keptAboveSize(
    const Rect& frame, bool minimized, bool fullScreen, const Rect& screen, double barHeight);

// Whether a window hides the whole bar: the focused window, full screen, over every point of it (the
// window manager stacks it above the bar then). Both frames in the same coordinates.
bool coversBar(const Rect& frame, bool minimized, bool fullScreen, bool focused, const Rect& bar);

// Left to right along the bar: Start button, search box and Task View, pinned folders, task
// buttons, tray, clock, show-desktop strip. The widths the views want go in; their x positions
// (from the bar's left edge) come out.
struct BarLayoutInput {
    double barWidth = 0;
    double startWidth = 0;
    double leftStackWidth = 0;
    double pinsWidth = 0;
    double tasksWidth = 0;
    double trayWidth = 0;
    double clockWidth = 0;
    bool centerIcons = false;
};

struct BarLayout {
    double startX = 0;
    double leftStackX = 0;
    double pinsX = 0;
    double tasksX = 0;
    double tasksWidth = 0; // less than wanted when the buttons do not fit
    double trayX = 0;
    double clockX = 0;
    double showDesktopX = 0;
    static constexpr double showDesktopWidth = 10;
};

// Fixed gaps: Start 10 from the left edge; 6 after it and after the left stack; the task row at
// least 10 from the pinned folders and from the tray; 8 between tray and clock, 6 between clock and
// strip. With centerIcons the task row is centred on the bar unless that breaks those limits.
BarLayout layOutBar(const BarLayoutInput& in);

/*
 * Computes the bar's geometry from plain numbers, with no state. Interface coordinates grow
 * upwards, so maxY is a top edge in barRectFor; Accessibility coordinates grow downwards, so in
 * keptAboveSize it is the bottom edge. Mixing the two puts things at the wrong end of the screen.
 */
#include "main/bar/bar_layout.h"

#include "main/core/bar_helpers.h"

#include "main/core/ax.h"

#include <QRect>

#include <algorithm>
#include <cmath>

Rect barRectFor(const Rect& frame, const Rect& visibleFrame, bool top, double barHeight)
{
    if (top) {
        // A frame up to 1080, a visible top of 1055 and a bar of 40 give a menu bar of 25 and a
        // bar from 1015.
        const double menuBar = frame.maxY() - visibleFrame.maxY();
        return Rect(frame.minX(), frame.maxY() - menuBar - barHeight, frame.width(), barHeight);
    }
    return Rect(frame.minX(), frame.minY(), frame.width(), barHeight);
}

Size logoSize(const Size& imageSize, double barHeight)
{
    const double height = std::round(0.66 * barHeight);
    // On a bar of 48 the height is 32, and a 200 by 100 image gets width 64. The lower limit of 1
    // prevents a division by zero for an empty image.
    const double width = std::round(imageSize.width * height / std::max(1.0, imageSize.height));
    return { width, height };
}

double startButtonWidth(std::optional<double> logoWidth)
{
    return logoWidth ? *logoWidth + 4 : 80;
}

std::optional<Size> keptAboveSize(
    const Rect& frame, bool minimized, bool fullScreen, const Rect& screen, double barHeight)
{
    if (minimized || fullScreen) {
        return std::nullopt;
    }
    const double top = screen.maxY() - barHeight;
    const bool onScreen = screen.minX() <= frame.midX() && frame.midX() <= screen.maxX();
    // Screen 0 to 1080, bar 40: top is 1040, and a window from 200 to 1070 is cut to height 840.
    // One starting at 940 or lower is left alone, so no window is squeezed to 100 or less.
    if (onScreen && frame.minY() >= screen.minY() && frame.minY() < top - 100 && frame.maxY() > top + 1) {
        return Size { frame.width(), top - frame.minY() };
    }
    return std::nullopt;
}

bool coversBar(const Rect& frame, bool minimized, bool fullScreen, bool focused, const Rect& bar)
{
    return focused && fullScreen && !minimized && frame.minX() <= bar.minX() && frame.maxX() >= bar.maxX()
        && frame.minY() <= bar.minY() && frame.maxY() >= bar.maxY();
}

BarLayout layOutBar(const BarLayoutInput& in)
{
    BarLayout out;
    out.startX = 10;
    out.leftStackX = out.startX + in.startWidth + 6;
    out.pinsX = out.leftStackX + in.leftStackWidth + 6;
    out.showDesktopX = in.barWidth - BarLayout::showDesktopWidth;
    out.clockX = out.showDesktopX - 6 - in.clockWidth;
    out.trayX = out.clockX - 8 - in.trayWidth;

    const double least = out.pinsX + in.pinsWidth + 10;
    const double most = out.trayX - 10;
    // Between least 300 and most 700 a wanted 500 is cut to 400; when least passes most the width
    // is 0.
    out.tasksWidth = std::max(0.0, std::min(in.tasksWidth, most - least));
    out.tasksX = least;
    if (in.centerIcons) {
        const double centred = in.barWidth / 2 - out.tasksWidth / 2;
        out.tasksX = std::max(least, std::min(centred, most - out.tasksWidth));
    }
    return out;
}

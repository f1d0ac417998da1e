/*
 * Sizes the bar's buttons from the icon size and, for titled task buttons, the room on the bar.
 */
#include "main/bar/buttons/button_widths.h"

#include <algorithm>

double narrowestTaskButton(double iconSize)
{
    return iconSize + 12;
}

double pinButtonWidth(bool app, bool showTitles, double iconSize)
{
    return app && showTitles ? 150 : iconSize + 10;
}

double taskButtonWidth(int n, double barWidth, bool showTitles, double iconSize)
{
    const double least = narrowestTaskButton(iconSize);
    if (!showTitles) {
        return least;
    }
    // Ten buttons on a bar of 1440 get 960 / 10 - 4 = 92; n = 0 counts as one.
    const double w = std::min((barWidth - 480) / std::max(n, 1) - 4, 170.0);
    return w >= least ? w : least;
}

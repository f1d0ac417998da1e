#pragma once

// The widths of the bar's application buttons (points), apart from any widget: the task row's and
// the pinned applications'.

// Every task button's width for n groups and pinned applications on a bar barWidth wide.
double taskButtonWidth(int n, double barWidth, bool showTitles, double iconSize);
// The narrowest a task button gets when the row is full: its icon and a margin.
double narrowestTaskButton(double iconSize);
// A pin button's width: an application's with its title, else the icon's.
double pinButtonWidth(bool app, bool showTitles, double iconSize);
// The task row: the gap between its buttons, and the width of the button that lists what does not fit.
inline constexpr double taskRowSpacing = 4;
inline constexpr double moreButtonWidth = 24;

#pragma once

struct InputTargets;
class Taskbar;

// The shortcut table's actions, the file cut and plain paste, reaching the running shell.
void wireShortcuts(InputTargets& targets);

// Win+number: the n-th button (from 1) of the bar's task row is clicked, as the user would click it;
// nothing when the row has fewer.
void clickBarButton(Taskbar* bar, int n);

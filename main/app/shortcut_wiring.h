#pragma once

struct InputTargets;

// The shortcut table's actions, the file cut and plain paste, reaching the running shell.
void wireShortcuts(InputTargets& targets);

#pragma once

#include <QtGlobal>

// The table of Windows chords. Its rows come later; until then it takes no key.
namespace ShortcutPack {
// True while the key-down being dispatched is an autorepeat; set by the key hooks.
inline bool isRepeat = false;
bool handle(quint16 keyCode, bool cmd, bool ctrl, bool opt, bool shift, bool windowsLayout);
} // namespace ShortcutPack

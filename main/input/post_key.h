#pragma once

#include <QtGlobal>

// One key press, down then up, with exactly these flags (whatever the user holds), as if typed; the
// shell's own tap never sees it. Nothing where the platform cannot post keys.
void postKey(quint16 keyCode, quint64 flags);
// The same, for the rest of the shell.
void sendKey(quint16 keyCode, quint64 flags);

#pragma once

#include "platform/port/shell_windows.h"

class X11Desktop;

// Tells the window manager that a window of ours is a bar: a dock on every desktop, placed where
// the shell put it, never focused, and with reserve a strut that keeps maximised windows off it.
class X11ShellWindows : public ShellWindows {
public:
    explicit X11ShellWindows(X11Desktop& desktop);
    void makeBar(quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top,
        bool reserve) override;
    // A key press of the first key code without symbols, sent to the window only.
    bool primeKeys(quintptr nativeWindow) override;

private:
    X11Desktop& m_desktop;
};

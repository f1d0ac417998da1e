#pragma once

#include "geometry.h"

#include <QtGlobal>

// What the window system must know of the shell's own windows beyond what Qt tells it.
// Frames are in interface coordinates.
class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    // One of our top-level windows is the bar of a screen: above other windows, on every desktop,
    // never focused; with reserve, the strip it covers is kept clear of maximised windows.
    virtual void makeBar(
        quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve)
        = 0;
    // A bar made with makeBar has a new frame or reservation: the window system is told again, and
    // the window stays on screen as it is.
    virtual void placeBar(
        quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve)
        = 0;
    // Readies the toolkit's input method for a window of ours that has the keyboard, before the
    // user's first key there: the input method reads its tables on the first key press it sees.
    // The press is of a key that has no symbol, sent to that window alone, so no program and no
    // field receives a character. False when nothing was sent (no such key, no window system).
    virtual bool primeKeys(quintptr nativeWindow)
    {
        Q_UNUSED(nativeWindow);
        return false;
    }
};

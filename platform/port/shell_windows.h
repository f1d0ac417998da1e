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
};

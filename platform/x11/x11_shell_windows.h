#pragma once

#include "platform/port/shell_windows.h"

#include <QRect>

class X11Desktop;

// Tells the window manager that a window of ours is a bar: a dock on every desktop, placed where
// the shell put it, never focused, and with reserve a strut that keeps maximised windows off it.
class X11ShellWindows : public ShellWindows {
public:
    explicit X11ShellWindows(X11Desktop& desktop);
    void makeBar(quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top,
        bool reserve) override;
    // The size hints and the strut written again.
    void placeBar(quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top,
        bool reserve) override;
    // A key press of the first key code without symbols, sent to the window only.
    bool primeKeys(quintptr nativeWindow) override;

private:
    // The bar's frame in the root's device pixels; null without a monitor.
    QRect deviceFrame(const Rect& barFrame) const;
    // The size hints and the strut (or none) of a bar at device; the number of requests sent.
    int writePlace(quint32 window, const QRect& device, bool top, bool reserve);

    X11Desktop& m_desktop;
};

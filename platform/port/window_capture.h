#pragma once

#include "platform/port/observers.h"

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <functional>

// Images of single windows of other applications, for the switcher's thumbnails and the bar's
// hover previews. A capture never blocks the caller: the image is read and scaled off the main
// thread and handed back on the main queue. Windows that are covered, minimised or on another
// desktop still give an image where the system can tell one (at worst the last one it took).
class WindowCapture {
public:
    virtual ~WindowCapture() = default;

    // The window's size in pixels as a capture would see it; empty when the window is unknown.
    virtual QSize windowSize(quint32 window) = 0;
    // One image of the window, scaled down (never up) to fit within maxPixels, its aspect kept.
    // done runs on the main queue, with a null image when the window could not be captured.
    virtual void capture(quint32 window, QSize maxPixels, std::function<void(QImage)> done) = 0;
    // The last image taken of the window at any size; null when none was taken. Main thread.
    virtual QImage lastImage(quint32 window) = 0;
    // gone runs on the main thread with the number of every window that stops existing, after its
    // last image is dropped: the system may give the number to a new window.
    virtual ObserverId observeGone(std::function<void(quint32 window)> gone) = 0;
    virtual void removeGoneObserver(ObserverId id) = 0;
};

#pragma once

#include <QString>

// What the user picks for a screenshot.
enum class CaptureKind {
    Area, // an area the user draws
    AreaThenMarkUp, // an area, then opened for marking up
    Window, // a window the user clicks
    FullScreen,
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Starts the capture, writing a PNG to path; does not wait. False when nothing could be started.
    virtual bool start(CaptureKind kind, const QString& path) = 0;
    // Where screenshots go when the user chose no folder.
    virtual QString defaultFolder() = 0;
};

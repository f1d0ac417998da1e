#pragma once

#include "geometry.h"
#include "observers.h"

#include <QList>
#include <QString>

#include <functional>

// Frames are in interface coordinates: origin at the bottom-left of the first screen, y up.
// visibleFrame leaves out what the system keeps for itself (menu bar, docks of other programs).
struct ScreenInfo {
    Rect frame;
    Rect visibleFrame;
    quint32 displayNumber = 0;
    QString name;
    double scale = 1;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The first screen is the main one (the one with the menu bar).
    virtual QList<ScreenInfo> screens() = 0;
    // Runs on the main queue after the screen list or a screen's frame changed.
    virtual ObserverId observeChanges(std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};

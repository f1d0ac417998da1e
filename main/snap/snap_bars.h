#pragma once

#include "main/core/window_model.h"

#include <QList>
#include <QObject>

// A bar as snapping sees it, so that snapping never includes the bar: the windows it lists (snap
// assist offers them) and a refresh after a window moved. The bar implements it; the usable area
// of each screen with its bar comes from the settings and the screens (Snapper::usable).
class SnapBars : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The other applications' windows, as the bar lists them.
    virtual QList<WinItemRef> listWindows() = 0;
    // Redraws soon, after a window moved or changed state.
    virtual void refreshSoon() = 0;
};

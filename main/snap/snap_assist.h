#pragma once

#include "main/core/window_model.h"
#include "main/snap/snap_geometry.h"
#include "platform/port/accessibility.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// What the snap-assist menu offers after a half snap, decided without the menu: the other
// windows to fill the opposite half, those on the snapped screen first.
struct SnapAssistPlan {
    struct Entry {
        AxElement el;
        QString title; // plain text, "App: Window"; never a mnemonic or markup
        QImage icon; // 18 x 18; null when the application has no icon
        bool separatorBefore = false; // first window of another screen, after some of this one
    };

    QString heading; // disabled first item
    QList<Entry> entries; // the order of the menu, and of the picks' tags

    // Nothing when no window is left to offer. windows: the bar's window list in its order;
    // screens: the live screen list, by which each window's screen is found.
    static std::optional<SnapAssistPlan> make(const QList<WinItemRef>& windows, SnapZone zone, int screen,
        const AxElement& excluding, const QList<SnapScreen>& screens);
};

#pragma once

#include <QColor>
#include <QRegion>

#include <optional>

class QPainter;
class QRect;

// The rounded panel the hover previews, the switcher and the snap layouts stand on.
struct PanelLook {
    QColor colour;
    int radius = 10;
    // The colour outside the rounded corners where the window is square (no compositor): then the
    // inside is filled as one opaque colour, the panel's over this one, without antialiasing, and
    // only the corners are drawn as a path. None: one antialiased rounded rectangle.
    std::optional<QColor> under;
};

// Paints the panel over rect; with look.under, only what exposed holds. The painter's state is
// left as it was.
void paintPanel(QPainter& p, const QRect& rect, const PanelLook& look, const QRegion& exposed = {});

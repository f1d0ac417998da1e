#pragma once

#include <QColor>
#include <QPalette>
#include <QRegion>

#include <optional>

class QPainter;
class QRect;

// The rounded panel the hover previews, the switcher and the snap layouts stand on.
struct PanelLook {
    QColor colour;
    int radius = 10;
    // What the window shows outside the rounded corners: then the inside is filled as one colour
    // without antialiasing, and only the corners are drawn as a path. An opaque colour: the inside
    // is the panel's colour over it, opaque. Transparent (a window with an alpha channel): the
    // corners are cleared and the inside keeps the panel's own alpha. None: one antialiased rounded
    // rectangle over what the painter holds.
    std::optional<QColor> under;
};

// The one dark look of everything the shell draws: the panels, and the Qt widgets (menus, the
// calendar, tool tips, scroll bars, sliders, dialogs) through the application's palette and style
// sheet, set once at start.
namespace ShellLook {
// The dark panel: its colour and corner radius.
QColor panelColour();
int radius();
PanelLook panel(std::optional<QColor> under = std::nullopt);
// The colours the widgets take from the application.
QPalette palette();
QString styleSheet();
// Sets the palette and style sheet on the running application; before its first window.
void applyToApplication();
} // namespace ShellLook

// Paints the panel over rect; with look.under, only what exposed holds. The painter's state is
// left as it was.
void paintPanel(QPainter& p, const QRect& rect, const PanelLook& look, const QRegion& exposed = {});

/*
 * Paints the rounded panels and defines the dark colours that panels and Qt widgets share.
 * paintPanel takes one of two ways: without look.under it draws a single antialiased rounded
 * rectangle, and with it paintOverUnder replaces the pixels, flat inside and antialiased only at
 * the corners. ShellLook supplies the panel's look as well as the palette and style sheet, which
 * applyToApplication installs on the running application.
 */
#include "main/core/panel_paint.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// One antialiased path over a large panel costs more than everything drawn on it: the inside is
// one flat fill, and the four corners alone are drawn as a path.
void paintOverUnder(
    QPainter& p, const QRect& r, const PanelLook& look, const QColor& under, const QRegion& exposed)
{
    const QColor& over = look.colour;
    const int radius = look.radius;
    const double a = over.alphaF();
    // Only full transparency counts as see-through; any other under is blended as if it were
    // opaque.
    const bool seeThrough = under.alpha() == 0;
    // The usual "over" blend worked out once, so the fill needs no blending per pixel; fromRgbF
    // leaves the result opaque. For example, red 30 at alpha 235 over white gives about 48. Where
    // under has the panel's own red, green and blue, the result is that same colour, opaque.
    const QColor inside = seeThrough ? over
                                     : QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                                         float(over.greenF() * a + under.greenF() * (1 - a)),
                                         float(over.blueF() * a + under.blueF() * (1 - a)));
    // Replaced, not blended: a see-through window's pixels are the panel's own.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(exposed);
    // This covers the corner squares too; they are painted again below.
    p.fillRect(r, inside);
    QRegion corners;
    // QRect's right() and bottom() are the last pixel inside, hence the + 1: in a rectangle 100
    // wide starting at 0, with radius 12, the right corners start at 99 - 12 + 1 = 88 and cover 88
    // to 99.
    for (const QPoint& at :
        { r.topLeft(), QPoint(r.right() - radius + 1, r.top()), QPoint(r.left(), r.bottom() - radius + 1),
            QPoint(r.right() - radius + 1, r.bottom() - radius + 1) }) {
        corners += QRect(at, QSize(radius, radius));
    }
    const QRegion cornersToPaint = corners & exposed;
    // A repaint that touches no corner ends here and skips the costly path; paintPanel still
    // restores the painter.
    if (cornersToPaint.isEmpty()) {
        return;
    }
    p.setClipRegion(cornersToPaint);
    // Still in Source mode, so the flat fill is replaced by under, and a transparent under clears
    // the corners. Blending it instead would leave the fill standing there.
    p.fillRect(r, under);
    // Back to blending for the path: its antialiased edge mixes with under, and its covered pixels
    // come out as the same colour as the flat inside, so no seam shows. The path spans the whole
    // rectangle, but the clip keeps the work to the corners.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    p.fillPath(path, over);
}

} // namespace

void paintPanel(QPainter& p, const QRect& rect, const PanelLook& look, const QRegion& exposed)
{
    // Clip, composition mode, render hint, pen and brush change below, on either way.
    p.save();
    if (look.under) {
        paintOverUnder(p, rect, look, *look.under, exposed);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look.colour);
        p.drawRoundedRect(rect, look.radius, look.radius);
    }
    p.restore();
}

// Slightly see-through, alpha 235 of 255 or about 92 percent; the red, green and blue are those of
// the palette's window colour, so panels and widgets match.
QColor ShellLook::panelColour()
{
    return QColor(30, 30, 32, 235);
}

int ShellLook::radius()
{
    return 12;
}

// The choice of under is the caller's, since it depends on the window painted on; leaving it out
// selects the plain rounded rectangle.
PanelLook ShellLook::panel(std::optional<QColor> under)
{
    return { panelColour(), radius(), under };
}

QPalette ShellLook::palette()
{
    const QColor window(30, 30, 32);
    const QColor base(40, 40, 43);
    const QColor button(52, 52, 56);
    const QColor text(235, 235, 240);
    const QColor dim(130, 130, 136);
    const QColor accent(10, 132, 255);
    QPalette pal;
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, window);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, button);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, base);
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, dim);
    pal.setColor(QPalette::Highlight, accent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, accent);
    pal.setColor(QPalette::Light, QColor(70, 70, 75));
    pal.setColor(QPalette::Midlight, QColor(60, 60, 64));
    pal.setColor(QPalette::Mid, QColor(44, 44, 48));
    pal.setColor(QPalette::Dark, QColor(20, 20, 22));
    pal.setColor(QPalette::Shadow, Qt::black);
    // Must come after the calls above: setColor without a group sets the role for all groups and
    // would overwrite these dimmed ones.
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText }) {
        pal.setColor(QPalette::Disabled, role, dim);
    }
    return pal;
}

// Several colours repeat the palette's in hex and must change with them: #28282b is base (40, 40,
// 43), #ebebf0 is text, #0a84ff is accent, #828288 is dim and #1e1e20 is window. The slider
// handles depend on the groove: 4px of groove plus 5px of negative margin on both sides makes
// 14px, equal to the handle's other side, and the radius of 7px turns that square into a circle.
QString ShellLook::styleSheet()
{
    // What the palette alone leaves to the platform's style: the yellow tool tip, the menus' frames,
    // the light scroll bars and slider grooves, an empty check box's frame (the style draws it in a
    // shade of the window's colour, which on a dark window nobody sees).
    return QStringLiteral(
        "QToolTip { color: #ebebf0; background: #28282b; border: 1px solid #48484c; }"
        "QMenu { color: #ebebf0; background: #28282b; border: 1px solid #48484c; }"
        "QMenu::item { padding: 4px 20px 4px 20px; }"
        "QMenu::item:selected { background: #0a84ff; color: white; }"
        "QMenu::item:disabled { color: #828288; }"
        "QMenu::separator { height: 1px; background: #48484c; margin: 4px 8px; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
        "QScrollBar::handle { background: #5a5a60; border-radius: 4px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QSlider::groove:horizontal { background: #48484c; height: 4px; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #0a84ff; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #ebebf0; width: 14px; margin: -5px 0; border-radius: 7px; }"
        "QCheckBox::indicator:unchecked { border: 1px solid #8a8a90; background: #28282b; border-radius: "
        "2px; }"
        "QCheckBox::indicator:unchecked:disabled { border-color: #5a5a60; }"
        "QSlider::sub-page:horizontal:disabled { background: #5a5a60; }"
        "QSlider::handle:horizontal:disabled { background: #828288; }"
        "QSlider::groove:vertical { background: #48484c; width: 4px; border-radius: 2px; }"
        "QSlider::add-page:vertical { background: #0a84ff; border-radius: 2px; }"
        "QSlider::handle:vertical { background: #ebebf0; height: 14px; margin: 0 -5px; border-radius: 7px; }"
        "QCalendarWidget QWidget { alternate-background-color: #28282b; }"
        "QCalendarWidget QAbstractItemView { color: #ebebf0; background: #1e1e20;"
        " selection-background-color: #0a84ff; selection-color: white; }"
        "QCalendarWidget QToolButton { color: #ebebf0; background: transparent; }"
        "QCalendarWidget #qt_calendar_navigationbar { background: #28282b; }");
}

void ShellLook::applyToApplication()
{
    // Null when there is no application yet or it is one without widgets; then nothing is set.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    QApplication::setPalette(palette());
    // Tool tips keep a palette of their own, apart from the application's.
    QToolTip::setPalette(palette());
    app->setStyleSheet(styleSheet());
}

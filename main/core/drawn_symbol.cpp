/*
 * Paints the shell's symbols as vector line drawings. drawnSymbol looks a name up in the table of
 * drawings() and wraps the function it finds in a SymbolEngine, which the returned QIcon owns.
 * When Qt asks the icon for a picture, SymbolEngine::paint fits the 24-unit grid into the target
 * rectangle, sets the pen and an empty brush, and calls that function. The drawing functions take
 * their colour from that pen and may leave the pen or brush changed, because paint restores the
 * painter afterwards; they expect to run with paint's transform and pen already set.
 */
#include "main/core/drawn_symbol.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Each drawing works on a 24 × 24 grid with a 2-unit pen, round caps and joins; filled shapes
// take the pen's colour as their brush.
using Drawing = void (*)(QPainter&);

// Must run while the pen still holds the symbol's colour: after setPen(Qt::NoPen) the pen is a
// default black one, so battery and batteryBolt call this first.
void fillWith(QPainter& p)
{
    p.setBrush(p.pen().color());
}

void noFill(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
}

void power(QPainter& p)
{
    // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // starts at 130° and runs 280° to 410°, which is 50°, so an 80° gap centred on the top is left
    // for the upright stroke.
    p.drawArc(QRectF(4, 5, 16, 16), (90 + 40) * 16, (360 - 80) * 16);
    p.drawLine(QPointF(12, 3), QPointF(12, 12));
}

void lock(QPainter& p)
{
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    // The upper half of an ellipse, ending at (8, 9) and (16, 9); the two lines carry those ends
    // down to the body's top edge at y = 11.
    p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
    p.drawLine(QPointF(8, 9), QPointF(8, 11));
    p.drawLine(QPointF(16, 9), QPointF(16, 11));
}

// A crescent: a disc of radius 8 round (12, 12) loses a disc of radius 7 round (16, 8), so the
// opening faces the upper right. The brush stays filled on return, which doesn't affect the plain
// lines moonAndStars adds.
void moon(QPainter& p)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(4, 4, 16, 16));
    QPainterPath bite;
    bite.addEllipse(QRectF(9, 1, 14, 14));
    fillWith(p);
    p.drawPath(disc.subtracted(bite));
}

void moonAndStars(QPainter& p)
{
    moon(p);
    p.drawLine(QPointF(18, 15), QPointF(18, 19));
    p.drawLine(QPointF(16, 17), QPointF(20, 17));
}

void logOut(QPainter& p)
{
    p.drawPolyline(QPolygonF({ QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20) }));
    p.drawLine(QPointF(9, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({ QPointF(16, 8), QPointF(20, 12), QPointF(16, 16) }));
}

void reboot(QPainter& p)
{
    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({ QPointF(14, 3), QPointF(17, 5.5), QPointF(14, 9) }));
}

void run(QPainter& p)
{
    fillWith(p);
    p.drawPolygon(QPolygonF({ QPointF(7, 4), QPointF(19, 12), QPointF(7, 20) }));
}

void keyboard(QPainter& p)
{
    p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
    for (double x : { 6.0, 10.0, 14.0, 18.0 }) {
        p.drawPoint(QPointF(x, 10));
    }
    p.drawLine(QPointF(8, 14), QPointF(16, 14));
}

void monitor(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    p.drawPolyline(QPolygonF({ QPointF(6, 14), QPointF(9, 14), QPointF(11, 9), QPointF(13, 17),
        QPointF(15, 12), QPointF(18, 12) }));
}

void grid(QPainter& p)
{
    for (double x : { 4.0, 13.0 }) {
        for (double y : { 4.0, 13.0 }) {
            p.drawRect(QRectF(x, y, 7, 7));
        }
    }
}

void gear(QPainter& p)
{
    QPainterPath teeth;
    // Eight short spokes, 45° apart, from radius 7 to 10. The circle drawn next has radius 6.5 and
    // its pen reaches 7.5, so the spokes join it without a gap.
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        teeth.moveTo(12 + 7 * std::cos(a), 12 + 7 * std::sin(a));
        teeth.lineTo(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
    }
    p.drawPath(teeth);
    p.drawEllipse(QRectF(5.5, 5.5, 13, 13));
    p.drawEllipse(QRectF(9.5, 9.5, 5, 5));
}

void pin(QPainter& p)
{
    p.drawPolygon(QPolygonF({ QPointF(9, 3), QPointF(15, 3), QPointF(14, 10), QPointF(18, 14), QPointF(6, 14),
        QPointF(10, 10) }));
    p.drawLine(QPointF(12, 14), QPointF(12, 21));
}

void calculator(QPainter& p)
{
    p.drawRoundedRect(QRectF(5, 2, 14, 20), 2, 2);
    p.drawRect(QRectF(8, 5, 8, 4));
    for (double x : { 9.0, 12.0, 15.0 }) {
        for (double y : { 13.0, 16.5 }) {
            p.drawPoint(QPointF(x, y));
        }
    }
}

void globe(QPainter& p)
{
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawEllipse(QRectF(8, 3, 8, 18));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void window(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawLine(QPointF(3, 9), QPointF(21, 9));
}

void dot(QPainter& p)
{
    fillWith(p);
    p.drawEllipse(QRectF(8, 8, 8, 8));
}

void wifiArcs(QPainter& p)
{
    for (double r : { 4.0, 8.0, 12.0 }) {
        p.drawArc(QRectF(12 - r, 19 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    fillWith(p);
    p.drawEllipse(QRectF(10.5, 17.5, 3, 3));
    noFill(p);
}

void wifiSlash(QPainter& p)
{
    wifiArcs(p);
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
}

void network(QPainter& p)
{
    p.drawLine(QPointF(4, 8), QPointF(19, 8));
    p.drawPolyline(QPolygonF({ QPointF(15, 4), QPointF(19, 8), QPointF(15, 12) }));
    p.drawLine(QPointF(20, 16), QPointF(5, 16));
    p.drawPolyline(QPolygonF({ QPointF(9, 12), QPointF(5, 16), QPointF(9, 20) }));
}

void speaker(QPainter& p)
{
    fillWith(p);
    p.drawPolygon(QPolygonF(
        { QPointF(3, 9), QPointF(7, 9), QPointF(12, 4), QPointF(12, 20), QPointF(7, 15), QPointF(3, 15) }));
    noFill(p);
}

void speakerWaves(QPainter& p, int waves)
{
    speaker(p);
    // Radii 3, 6.5 and 10 round (12, 12), from -50° to 50°. Three waves reach x = 22, or 23 with
    // half the pen, so a fourth would leave the 24-unit grid.
    for (int i = 0; i < waves; ++i) {
        const double r = 3 + 3.5 * i;
        p.drawArc(QRectF(12 - r, 12 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

void speakerSlash(QPainter& p)
{
    speaker(p);
    p.drawLine(QPointF(15, 9), QPointF(21, 15));
    p.drawLine(QPointF(21, 9), QPointF(15, 15));
}

// level runs from 0 to 1. The bar is 14 units wide at 1, so 0.5 fills 7 units, from x = 4 to 11;
// at 0 the outline stays empty.
void battery(QPainter& p, double level)
{
    p.drawRoundedRect(QRectF(2, 7, 18, 10), 2, 2);
    p.drawLine(QPointF(22, 10), QPointF(22, 14));
    if (level > 0) {
        fillWith(p);
        // Without a pen the bar keeps its exact width; an outline would add a unit on each side.
        // The symbol's pen is gone from here on, so the case and the terminal have to be drawn
        // before.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4, 9, 14 * level, 6));
    }
}

void batteryBolt(QPainter& p)
{
    p.drawRoundedRect(QRectF(2, 7, 18, 10), 2, 2);
    p.drawLine(QPointF(22, 10), QPointF(22, 14));
    fillWith(p);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({ QPointF(12, 8), QPointF(7, 13), QPointF(11, 13), QPointF(10, 16),
        QPointF(15, 11), QPointF(11, 11) }));
}

void cup(QPainter& p)
{
    p.drawPolyline(QPolygonF({ QPointF(5, 8), QPointF(6, 17), QPointF(14, 17), QPointF(15, 8) }));
    p.drawLine(QPointF(4, 8), QPointF(16, 8));
    p.drawArc(QRectF(13, 9, 6, 6), -90 * 16, 180 * 16);
    p.drawLine(QPointF(3, 20), QPointF(17, 20));
}

void switches(QPainter& p)
{
    p.drawRoundedRect(QRectF(3, 3, 18, 8), 4, 4);
    p.drawRoundedRect(QRectF(3, 13, 18, 8), 4, 4);
    fillWith(p);
    p.drawEllipse(QRectF(14, 5, 4, 4));
    p.drawEllipse(QRectF(6, 15, 4, 4));
}

void clipboard(QPainter& p)
{
    p.drawRoundedRect(QRectF(5, 4, 14, 18), 2, 2);
    p.drawRect(QRectF(9, 2, 6, 4));
    p.drawLine(QPointF(8, 11), QPointF(16, 11));
    p.drawLine(QPointF(8, 15), QPointF(14, 15));
}

void viewfinder(QPainter& p)
{
    // Each entry is a corner and the directions of its two arms: { 21, 3, -1, 1 } draws (21, 8),
    // (21, 3), (16, 3).
    for (const auto& [x, y, dx, dy] : { std::array { 3, 3, 1, 1 }, std::array { 21, 3, -1, 1 },
             std::array { 3, 21, 1, -1 }, std::array { 21, 21, -1, -1 } }) {
        p.drawPolyline(QPolygonF({ QPointF(x, y + 5 * dy), QPointF(x, y), QPointF(x + 5 * dx, y) }));
    }
    p.drawEllipse(QRectF(8, 8, 8, 8));
}

void sun(QPainter& p)
{
    fillWith(p);
    p.drawEllipse(QRectF(8, 8, 8, 8));
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
            QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
    }
}

// A cloud over the lower part of the grid; top moves it up for rain or snow below.
void cloudShape(QPainter& p, double top)
{
    // The shape spans top + 1 to top + 13: a rounded bar with two round puffs over it. With top =
    // 1 it ends at y = 14, which leaves room for rain starting at 17; with top = 5 it is centred
    // on the grid.
    QPainterPath c;
    c.addRoundedRect(QRectF(3, top + 6, 18, 7), 3.5, 3.5);
    c.addEllipse(QRectF(6, top + 1, 8, 8));
    c.addEllipse(QRectF(11, top + 3, 7, 7));
    fillWith(p);
    p.drawPath(c.simplified());
    noFill(p);
}

void cloud(QPainter& p)
{
    cloudShape(p, 5);
}

void cloudSun(QPainter& p)
{
    p.drawArc(QRectF(12, 2, 9, 9), 0, 180 * 16);
    cloudShape(p, 7);
}

void cloudMoon(QPainter& p)
{
    p.drawArc(QRectF(12, 2, 9, 9), 30 * 16, 200 * 16);
    cloudShape(p, 7);
}

void cloudFog(QPainter& p)
{
    cloudShape(p, 1);
    p.drawLine(QPointF(4, 18), QPointF(20, 18));
    p.drawLine(QPointF(6, 21), QPointF(18, 21));
}

void cloudDrops(QPainter& p, int drops, double length)
{
    cloudShape(p, 1);
    for (int i = 0; i < drops; ++i) {
        // Spreads the drops evenly from x = 7 to 17: three stand at 7, 12 and 17. max keeps a
        // single drop, placed at 7, from dividing by zero.
        const double x = 7 + i * 10.0 / std::max(drops - 1, 1);
        p.drawLine(QPointF(x, 17), QPointF(x - 1, 17 + length));
    }
}

void cloudSnow(QPainter& p)
{
    cloudShape(p, 1);
    for (double x : { 7.0, 12.0, 17.0 }) {
        p.drawPoint(QPointF(x, 18));
        p.drawPoint(QPointF(x - 2.5, 21.5));
    }
}

void cloudBolt(QPainter& p)
{
    cloudShape(p, 1);
    p.drawPolyline(QPolygonF({ QPointF(13, 16), QPointF(10, 19.5), QPointF(14, 19.5), QPointF(11, 23) }));
}

// Built on the first call and kept for the life of the program. Entries that need a number, such
// as the count of waves, are lambdas without captures, since a capturing one wouldn't convert to
// the plain function pointer Drawing.
const QHash<QString, Drawing>& drawings()
{
    static const QHash<QString, Drawing> table {
        // The icon theme's names (the Start menu, the power menu).
        { QStringLiteral("system-shutdown"), power },
        { QStringLiteral("system-lock-screen"), lock },
        { QStringLiteral("system-suspend"), moon },
        { QStringLiteral("system-log-out"), logOut },
        { QStringLiteral("system-reboot"), reboot },
        { QStringLiteral("system-run"), run },
        { QStringLiteral("input-keyboard"), keyboard },
        { QStringLiteral("utilities-system-monitor"), monitor },
        { QStringLiteral("view-grid"), grid },
        { QStringLiteral("weather-clear-night"), moon },
        { QStringLiteral("preferences-system"), gear },
        { QStringLiteral("view-pin"), pin },
        { QStringLiteral("accessories-calculator"), calculator },
        { QStringLiteral("web-browser"), globe },
        { QStringLiteral("preferences-system-windows"), window },
        // The tray's names.
        { QStringLiteral("wifi"), wifiArcs },
        { QStringLiteral("wifi.slash"), wifiSlash },
        { QStringLiteral("network"), network },
        { QStringLiteral("speaker.slash"), speakerSlash },
        { QStringLiteral("speaker.slash.fill"), speakerSlash },
        { QStringLiteral("speaker.wave.1.fill"), [](QPainter& p) { speakerWaves(p, 1); } },
        { QStringLiteral("speaker.wave.2.fill"), [](QPainter& p) { speakerWaves(p, 2); } },
        { QStringLiteral("speaker.wave.3.fill"), [](QPainter& p) { speakerWaves(p, 3); } },
        { QStringLiteral("battery.100percent.bolt"), batteryBolt },
        { QStringLiteral("battery.100percent"), [](QPainter& p) { battery(p, 1); } },
        { QStringLiteral("battery.75percent"), [](QPainter& p) { battery(p, 0.75); } },
        { QStringLiteral("battery.50percent"), [](QPainter& p) { battery(p, 0.5); } },
        { QStringLiteral("battery.25percent"), [](QPainter& p) { battery(p, 0.25); } },
        { QStringLiteral("battery.0percent"), [](QPainter& p) { battery(p, 0); } },
        { QStringLiteral("cup.and.saucer"), cup },
        { QStringLiteral("cup.and.saucer.fill"), cup },
        { QStringLiteral("switch.2"), switches },
        { QStringLiteral("doc.on.clipboard"), clipboard },
        { QStringLiteral("camera.viewfinder"), viewfinder },
        { QStringLiteral("sun.max.fill"), sun },
        { QStringLiteral("moon.stars.fill"), moonAndStars },
        { QStringLiteral("cloud.sun.fill"), cloudSun },
        { QStringLiteral("cloud.moon.fill"), cloudMoon },
        { QStringLiteral("cloud.fill"), cloud },
        { QStringLiteral("cloud.fog.fill"), cloudFog },
        { QStringLiteral("cloud.drizzle.fill"), [](QPainter& p) { cloudDrops(p, 3, 2); } },
        { QStringLiteral("cloud.rain.fill"), [](QPainter& p) { cloudDrops(p, 3, 5); } },
        { QStringLiteral("cloud.snow.fill"), cloudSnow },
        { QStringLiteral("cloud.bolt.rain.fill"), cloudBolt },
    };
    return table;
}

// Paints the drawing into any rectangle, so that the symbol is sharp at every size and scale.
class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(Drawing drawing, QColor colour)
        : m_drawing(drawing)
        , m_colour(colour)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The largest square that fits, centred: a 32 × 24 rectangle gives side 24, moved 4 to the
        // right. At side 48 the scale is 2 and the 2-unit pen becomes 4 wide. An empty rectangle
        // returns before save, so save and restore stay paired.
        const double side = std::min(rect.width(), rect.height());
        if (side <= 0) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 24, side / 24);
        QColor colour = m_colour;
        // A disabled icon keeps its colour at 40% of its own opacity: alpha 0.5 becomes 0.2.
        if (mode == QIcon::Disabled) {
            colour.setAlphaF(colour.alphaF() * 0.4f);
        }
        painter->setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The caller's painter may carry a brush; the outline drawings don't set one themselves
        // and would be filled with it.
        painter->setBrush(Qt::NoBrush);
        m_drawing(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, and the symbol covers just a part of it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // QIcon calls this when a shared icon needs an engine of its own; the function pointer and the
    // colour are the whole state to copy.
    QIconEngine* clone() const override { return new SymbolEngine(m_drawing, m_colour); }

private:
    Drawing m_drawing;
    QColor m_colour;
};

} // namespace

// Nothing is painted yet: the icon keeps the drawing and the colour until Qt asks for a picture.
// An unknown name gets dot through value's default, and QIcon takes ownership of the engine.
QIcon drawnSymbol(const QString& name, const QColor& colour)
{
    return QIcon(new SymbolEngine(drawings().value(name, dot), colour));
}

// An exact, case-sensitive match in the same table drawnSymbol reads, so the two can't disagree
// about a name.
bool hasDrawnSymbol(const QString& name)
{
    return drawings().contains(name);
}

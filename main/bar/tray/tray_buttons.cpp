/*
 * Draws the tray's buttons and hands mouse input on to the tray. A look given to a button passes
 * through its symbol to an icon, taken from the icon theme or drawn by the shell, and then sets
 * title, tool tip and visibility. The meter button paints its own text from laid-out lines it
 * caches, and the cache holds only as long as the font stays the same. Right clicks and wheel
 * turns are caught before the plain button handling sees them.
 */
#include "main/bar/tray/tray_buttons.h"

#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_look.h"
#include "main/core/drawn_symbol.h"
#include "main/core/theme_symbol.h"

#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The icon theme's names for the symbols the tray uses; where the theme has none (or no name is
// given), the shell's own drawing stands in.
const QHash<QString, const char*>& themeNames()
{
    static const QHash<QString, const char*> names {
        { "wifi", "network-wireless" },
        { "network", "network-wired" },
        { "wifi.slash", "network-offline" },
        { "speaker.slash.fill", "audio-volume-muted" },
        { "speaker.slash", "audio-volume-muted" },
        { "speaker.wave.1.fill", "audio-volume-low" },
        { "speaker.wave.2.fill", "audio-volume-medium" },
        { "speaker.wave.3.fill", "audio-volume-high" },
        { "battery.100percent.bolt", "battery-full-charging" },
        { "battery.100percent", "battery-full" },
        { "battery.75percent", "battery-good" },
        { "battery.50percent", "battery-medium" },
        { "battery.25percent", "battery-low" },
        { "battery.0percent", "battery-empty" },
        { "switch.2", "preferences-system" },
        { "doc.on.clipboard", "edit-paste" },
        { "camera.viewfinder", "applets-screenshooter" },
        { "sun.max.fill", "display-brightness" },
        { "moon.stars.fill", "weather-clear-night" },
        { "cloud.sun.fill", "weather-few-clouds" },
        { "cloud.moon.fill", "weather-few-clouds-night" },
        { "cloud.fill", "weather-overcast" },
        { "cloud.fog.fill", "weather-fog" },
        { "cloud.drizzle.fill", "weather-showers-scattered" },
        { "cloud.rain.fill", "weather-showers" },
        { "cloud.snow.fill", "weather-snow" },
        { "cloud.bolt.rain.fill", "weather-storm" },
    };
    return names;
}

} // namespace

QIcon symbolIcon(const QString& name, const QColor& colour)
{
    // The drawn set decides which names count: one without a drawing gives an empty icon, even if
    // the table maps it.
    if (!hasDrawnSymbol(name)) {
        return {};
    }
    // A name not in the table yields a null pointer, which becomes an empty string here and so
    // skips the theme.
    const QString theme = QString::fromLatin1(themeNames().value(name));
    if (!theme.isEmpty() && !themeLooksHeld() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    return drawnSymbol(name, colour);
}

TrayButton::TrayButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    // A click on the tray must not take keyboard focus from another widget.
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"));
}

void TrayButton::setSymbol(const QString& name)
{
    // Repeated updates with the same symbol stop here, so redrawing the same name after a theme
    // change needs lookAgain() directly.
    if (name == m_symbol) {
        return;
    }
    m_symbol = name;
    setProperty("symbol", name);
    lookAgain();
}

void TrayButton::lookAgain()
{
    // The cup has no theme name in the table, so its yellow always reaches the drawing; theme
    // icons ignore the tint.
    const QColor tint
        = m_symbol == QLatin1String("cup.and.saucer.fill") ? QColor(255, 204, 0) : QColor(Qt::white);
    setIcon(symbolIcon(m_symbol, tint));
}

void TrayButton::setLook(const TrayButtonLook& look)
{
    setSymbol(look.symbol);
    setText(look.title);
    setToolButtonStyle(look.title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setToolTip(look.toolTip);
    setHidden(look.hidden);
}

// The reference points into the cache and a later call may clear it, so use it before asking for
// another line.
const QStaticText& MeterButton::line(const QString& text)
{
    auto it = m_lines.find(text);
    if (it == m_lines.end()) {
        // Two lines of up to 101 figures each: a bound that is never reached keeps the cache small.
        if (m_lines.size() >= 512) {
            m_lines.clear();
        }
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        // Laying out now, with the button's font, makes size() right before the first paint.
        laidOut.prepare(QTransform(), font());
        it = m_lines.insert(text, laidOut);
    }
    return *it;
}

QSize MeterButton::sizeHint() const
{
    // Applies the style first, since it may change the font measured below.
    ensurePolished();
    const QFontMetrics metrics(font());
    int width = 0;
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (const QString& l : lines) {
        width = std::max(width, metrics.horizontalAdvance(l));
    }
    // With a line spacing of 16, two lines need 2 * 14 + 4 = 32 pixels.
    return { width + 8, int(lines.size()) * (metrics.lineSpacing() - 2) + 4 };
}

void MeterButton::paintEvent(QPaintEvent*)
{
    // Left-aligned lines, two pixels closer than the font's spacing, the block in the middle.
    const QStringList lines = text().split(QLatin1Char('\n'));
    const QFontMetrics metrics(font());
    const int step = metrics.lineSpacing() - 2;
    qreal width = 0;
    for (const QString& l : lines) {
        width = std::max(width, line(l).size().width());
    }
    // The last line counts its full height: two lines with step 14 and font height 15 make 29.
    // Empty text still splits into one line, so this is never negative.
    const qreal height = qreal(lines.size() - 1) * step + metrics.height();
    QPointF at((this->width() - width) / 2, (this->height() - height) / 2);
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    for (const QString& l : lines) {
        p.drawStaticText(at, line(l));
        at.ry() += step;
    }
}

void MeterButton::changeEvent(QEvent* event)
{
    // Cached lines keep the layout of the old font, so they are dropped and laid out again at the
    // next paint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_lines.clear();
    }
    TrayButton::changeEvent(event);
}

void SnipButton::mousePressEvent(QMouseEvent* event)
{
    // A right press never reaches the base class, so it opens the menu without pressing the
    // button.
    if (event->button() != Qt::RightButton) {
        TrayButton::mousePressEvent(event);
        return;
    }
    if (tray) {
        tray->showSnipMenu(event->globalPosition().toPoint());
    }
}

void ScrollButton::wheelEvent(QWheelEvent* event)
{
    // One notch of a wheel is 120 eighths of a degree; a touchpad's pixels count a notch per 10.
    const QPoint pixels = event->pixelDelta();
    const double raw = !pixels.isNull() ? pixels.y() / 10.0 : event->angleDelta().y() / 120.0;
    // Undoes the flip of natural scrolling, so the sign follows the physical movement.
    const double value = event->inverted() ? -raw : raw;
    // Each event is judged alone: 6 touchpad pixels give 0.6 and count, 5 give 0.5 and do not. A
    // purely sideways scroll gives 0 and is dropped, which matters because the tray's
    // volumeScrolled() lowers the level for anything not positive.
    if (std::abs(raw) > 0.5 && onScroll) {
        onScroll(value);
    }
    // Accepted even when too small to count, so the parent does not scroll instead.
    event->accept();
}

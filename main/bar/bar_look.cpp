/*
 * Makes and recolours the two layers behind the bar's content, and draws its symbols and logo.
 * addBackground creates the layers as children of content; the other background functions find
 * them again among its direct children, so no pointer is stored here and the object names must
 * stay as they are. The layers cover the content only once fitBackground has run, and it must run
 * again after each resize. Colours are worked out from the settings at each call.
 */
#include "main/bar/bar_look.h"

#include "main/bar/bar_layout.h"
#include "main/bar/buttons/bar_button.h"
#include "main/core/panel_window.h"
#include "main/core/settings.h"
#include "platform/port/app_info.h"
#include "platform/port/platform.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A plain fill: the blur (a dark translucent layer where the platform has no blur) and the tint.
class FillView : public QWidget {
public:
    FillView(const QColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        // Clicks beside the buttons go straight to the content under this layer.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QColor& colour() const { return m_colour; }
    void setColour(const QColor& colour)
    {
        // Painting the background again with unchanged settings costs no repaint.
        if (colour != m_colour) {
            m_colour = colour;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Drawn stand-ins for the platform's symbol images.
QImage startSymbol(int side, const QColor& colour)
{
    return drawnSymbol(side, [&](QPainter& p) {
        const double gap = side * 0.12;
        // The cells and the gap fill the square exactly: for a side of 16 the gap is 1.92 and each
        // cell 7.04.
        const double cell = (side - gap) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                QPainterPath path;
                path.addRoundedRect(
                    QRectF(col * (cell + gap), row * (cell + gap), cell, cell), cell * 0.25, cell * 0.25);
                p.fillPath(path, colour);
            }
        }
    });
}

QImage magnifierSymbol(int side)
{
    return drawnSymbol(side, [&](QPainter& p) {
        // The line is a ninth of the side but at least 1.5: 18 gives 2, and sides below 13.5 stay
        // at 1.5.
        p.setPen(QPen(Qt::white, std::max(1.5, side / 9.0), Qt::SolidLine, Qt::RoundCap));
        const double r = side * 0.3;
        p.drawEllipse(QPointF(side * 0.42, side * 0.42), r, r);
        // The handle starts at 0.64, just outside the circle, whose edge crosses the diagonal at
        // about 0.63.
        p.drawLine(QPointF(side * 0.64, side * 0.64), QPointF(side * 0.9, side * 0.9));
    });
}

QImage taskViewSymbol(int side)
{
    return drawnSymbol(side, [&](QPainter& p) {
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRoundedRect(QRectF(side * 0.08, side * 0.22, side * 0.56, side * 0.56), 2, 2);
        p.drawRoundedRect(QRectF(side * 0.72, side * 0.3, side * 0.2, side * 0.4), 2, 2);
        p.drawLine(QPointF(side * 0.2, side * 0.9), QPointF(side * 0.52, side * 0.9));
    });
}

QColor blurColour()
{
    QColor blur(28, 28, 30);
    // The opacity setting scales a ceiling of 0.92, so 0.5 gives an alpha of 0.46. Without a
    // compositor the colour is rebuilt from its rgb value, which drops the alpha and makes the
    // layer opaque.
    blur.setAlphaF(float(0.92 * Settings::opacity()));
    // Without a compositor nothing shows through: the see-through layer would only darken the bar.
    return ShellLook::composited() ? blur : QColor(blur.rgb());
}

QColor tintColour()
{
    QColor tint = Settings::barColor();
    // The stored strength is clamped because setAlphaF takes only 0 to 1; at 0 the tint is
    // invisible.
    tint.setAlphaF(float(std::clamp(Settings::colorStrength(), 0.0, 1.0)));
    return tint;
}

} // namespace

namespace BarLook {

void addBackground(QWidget* content)
{
    // The order matters: a later sibling stacks higher, so the tint lies over the blur.
    auto* blurView = new FillView(blurColour(), content);
    auto* tintView = new FillView(tintColour(), content);
    // Only blurColour depends on compositing, so the tint needs no such callback.
    followCompositing(blurView, [blurView] { blurView->setColour(blurColour()); });
    for (QWidget* fill : { static_cast<QWidget*>(blurView), static_cast<QWidget*>(tintView) }) {
        fill->setObjectName(fill == blurView ? QStringLiteral("blur") : QStringLiteral("tint"));
    }
}

void paintBackground(QWidget* content)
{
    for (QWidget* view : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // FillView has no Q_OBJECT, so qobject_cast cannot pick it out; dynamic_cast skips the
        // buttons and other children.
        if (auto* fill = dynamic_cast<FillView*>(view)) {
            fill->setColour(fill->objectName() == QLatin1String("blur") ? blurColour() : tintColour());
        }
    }
}

std::optional<QColor> backgroundColour(const QWidget* content, const QString& layer)
{
    for (const QWidget* view : content->findChildren<QWidget*>(layer, Qt::FindDirectChildrenOnly)) {
        if (const auto* fill = dynamic_cast<const FillView*>(view)) {
            return fill->colour();
        }
    }
    return std::nullopt;
}

void fitBackground(QWidget* content)
{
    const QList<QWidget*> views = content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QWidget* blur = nullptr;
    QWidget* tint = nullptr;
    for (QWidget* view : views) {
        if (view->objectName() == QLatin1String("blur")) {
            blur = view;
        } else if (view->objectName() == QLatin1String("tint")) {
            tint = view;
        }
    }
    for (QWidget* fill : { blur, tint }) {
        if (fill) {
            fill->setGeometry(content->rect());
        }
    }
    // Behind every other view, the tint over the blur. A restack repaints the whole bar, and the bar
    // is laid out again each time the clock's minute changes: nothing moves when they are in place.
    if (blur && tint && !(views.size() >= 2 && views[0] == blur && views[1] == tint)) {
        // Each lower call puts a widget beneath all its siblings, so the blur goes last to end up
        // under the tint. It also moves the widget to the front of the child list, which is the
        // order the check above reads.
        tint->lower();
        blur->lower();
    }
}

QImage startSymbolImage(int side)
{
    return startSymbol(side, BarColors::blue());
}

QImage magnifierImage(int side)
{
    return magnifierSymbol(side);
}

QImage taskViewImage(int side)
{
    return taskViewSymbol(side);
}

QImage startLogo(double height)
{
    QImage source;
    if (hasPlatform() && platform().appInfo) {
        source.load(platform().appInfo->resourceFolder() + QStringLiteral("/malvory-logo.png"));
    }
    // No platform, no app info or an unreadable file all end here; the symbol is then 16 wide
    // whatever height was asked for.
    if (source.isNull()) {
        return startSymbol(16, BarColors::blue());
    }
    const Size size = logoSize(Size { double(source.width()), double(source.height()) }, height);
    // The image has the full height asked for, with the logo centred in it: at height 48 a 200 by
    // 100 source is drawn 64 by 32, starting at y = 8.
    QImage image(int(size.width), int(std::lround(height)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, (height - size.height) / 2, size.width, size.height), source);
    return image;
}

} // namespace BarLook

/*
 * Draws a button of the bar and turns mouse events into calls: background, icon and title first,
 * then whatever paintOver adds on top. A left press calls leftPress and starts m_press; the
 * release asks m_press whether it counts and only then calls clicked. The other mouse buttons act
 * on the press alone.
 */
#include "main/bar/bar_button.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>

QImage drawnSymbol(int side, const std::function<void(QPainter&)>& draw)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before draw paints on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QString plainToolTip(const QString& text)
{
    // A tool tip shows text that looks like HTML as markup; converted first, a title with angle
    // brackets reads as typed.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString menuText(const QString& text)
{
    // In a menu a single ampersand marks the next letter as its shortcut key: R&D becomes R&&D and
    // shows as R&D.
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

BarButton::BarButton(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void BarButton::setBackground(const QColor& colour)
{
    if (m_background != colour) {
        m_background = colour;
        update();
    }
}

void BarButton::setAlpha(double alpha)
{
    if (m_alpha == alpha) {
        return;
    }
    m_alpha = alpha;
    if (alpha >= 1.0) {
        // setGraphicsEffect deletes the effect set before, so nothing piles up; at full opacity no
        // effect is left, which spares the detour through an offscreen image.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(alpha);
        setGraphicsEffect(effect);
    }
}

void BarButton::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        leftPress();
        m_press.press(event->globalPosition().toPoint());
        break;
    case Qt::RightButton:
        rightPress(event);
        break;
    default:
        otherPress(event);
        break;
    }
}

void BarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press.isPressed()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_press.release(event->globalPosition().toPoint())) {
        clicked();
    }
    m_press.end();
}

void BarButton::hideEvent(QHideEvent* event)
{
    // A hidden button gets no release: its press, and the timers' wait, end here.
    m_press.end();
    QWidget::hideEvent(event);
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(path, m_background);
    }
    const double side = m_iconSide;
    // Without a title the icon is centred: a width of 40 and a side of 24 give x = 8.
    double x = m_title.isEmpty() ? (width() - side) / 2 : 6;
    const QRectF iconRect(x, (height() - side) / 2, side, side);
    if (!m_icon.isNull()) {
        // Scaled down proportionally, never up.
        QSizeF size = m_icon.size();
        // A 64 by 32 image on a side of 24 is drawn 24 by 12, centred in the icon's square.
        if (size.width() > side || size.height() > side) {
            size.scale(side, side, Qt::KeepAspectRatio);
        }
        const QRectF target(iconRect.center().x() - size.width() / 2,
            iconRect.center().y() - size.height() / 2, size.width(), size.height());
        p.drawImage(target, m_icon);
    }
    if (!m_title.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(m_titleColour);
        // For a width of 160 and a side of 24 the icon ends at 30 and the text gets 126.
        const QRectF textRect(iconRect.right(), 0, width() - iconRect.right() - 4, height());
        const QString text = p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(textRect.width()));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    paintOver(p);
}

/*
 * Implements the widget behind a bar's buttons: it paints a rounded background, an icon and an
 * elided title, and turns the left mouse button's press, move and release into a click or a drag
 * that reorders the row. The handlers share the gesture's state in m_press and close it with
 * end(). During a drag, dragTo() moves the button inside its parent's box layout; the release then
 * saves the resulting order through storeRowOrder(). Free helpers draw symbols and escape text for
 * tooltips and menus.
 */
#include "main/bar/buttons/bar_button.h"

#include "main/core/settings.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>

QImage drawnSymbol(int side, const std::function<void(QPainter&)>& draw)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so they are cleared before draw() paints over them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QString plainToolTip(const QString& text)
{
    // Qt tooltips guess whether a text is rich text; escaping it makes angle brackets show as
    // typed, and normal white space lets long lines wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString menuText(const QString& text)
{
    QString out = text;
    // Qt menus take a single ampersand as a shortcut mark, so "R&D" would lose it; "R&&D" shows
    // it.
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
        // Removing the effect also deletes it, and setting a new one deletes the one before, so
        // effects never pile up.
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
    // A release without a recorded press, as after hideEvent() ended it, goes to the base class.
    if (event->button() != Qt::LeftButton || !m_press.isPressed()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = m_press.isDragging();
    const bool click = m_press.release(event->globalPosition().toPoint());
    if (dragged) {
        setAlpha(1.0);
        // The order is stored before reordered() runs, so that hook finds it already in Settings.
        storeRowOrder();
        m_press.end();
        reordered();
        return;
    }
    if (click) {
        clicked();
    }
    m_press.end();
}

void BarButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press.isPressed()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_press.move(event->globalPosition().toPoint())) {
        setAlpha(0.6);
        if (parentWidget()) {
            // Mapped to the parent's coordinates, in which dragTo() compares it with the buttons'
            // middles.
            dragTo(parentWidget()->mapFromGlobal(event->globalPosition()).x());
        }
    }
}

namespace {
QBoxLayout* rowOf(QWidget* button)
{
    return button->parentWidget() ? qobject_cast<QBoxLayout*>(button->parentWidget()->layout()) : nullptr;
}
} // namespace

void BarButton::dragTo(double x)
{
    QBoxLayout* row = rowOf(this);
    if (!row) {
        return;
    }
    QList<std::optional<double>> middles;
    qsizetype cur = -1;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* view = row->itemAt(i)->widget();
        if (view == this) {
            cur = i;
        }
        const bool ordered = view && dynamic_cast<OrderedIcon*>(view);
        // One entry per layout item keeps indexes equal to layout positions; spacers and widgets
        // without an order key get an empty one. A button at x 40, 30 wide, gives 55.
        middles.append(ordered ? std::optional<double>(view->x() + view->width() / 2.0) : std::nullopt);
    }
    if (cur < 0) {
        return;
    }
    const qsizetype target = IconDrag::reorderTarget(middles, cur, x);
    if (target != cur) {
        row->removeWidget(this);
        // The index counts the row without this button: moving A in A B C to 2 leaves B C, then
        // gives B C A.
        row->insertWidget(int(target), this, 0, Qt::AlignVCenter);
        // Lays the row out at once, so the next move measures the new positions.
        row->activate();
    }
}

void BarButton::storeRowOrder()
{
    QStringList keys;
    if (QBoxLayout* row = rowOf(this)) {
        for (int i = 0; i < row->count(); ++i) {
            if (auto* icon = dynamic_cast<OrderedIcon*>(row->itemAt(i)->widget())) {
                keys.append(icon->orderKey());
            }
        }
    } else {
        keys.append(orderKey());
    }
    // The row only has keys for the icons now in it, so they are merged with the stored order
    // instead of replacing it.
    Settings::setAppOrder(IconDrag::mergedOrder(keys, Settings::appOrder()));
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
    // Without a title the icon is centred: width 40 and side 24 give x 8.
    double x = m_title.isEmpty() ? (width() - side) / 2 : 6;
    const QRectF iconRect(x, (height() - side) / 2, side, side);
    if (!m_icon.isNull()) {
        // Scaled down proportionally, never up.
        QSizeF size = m_icon.size();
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
        // The title takes what is right of the icon, less a 4 pixel margin: width 160 and side 24
        // leave 160 - 30 - 4 = 126.
        const QRectF textRect(iconRect.right(), 0, width() - iconRect.right() - 4, height());
        const QString text = p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(textRect.width()));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    // Comes last, so what it draws lies above background, icon and title.
    paintOver(p);
}

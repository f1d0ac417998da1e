/*
 * Draws one switcher entry, with its picture, label, optional number and close cross, and passes
 * clicks, hovering and file drops to callbacks that its owner sets. The style and preset fix the
 * tile's size and boxes at construction; setContent then fills in the texts and icon, and a
 * thumbnail may replace the picture later. Hidden labels hold the content, while the text actually
 * drawn is cut and prepared once per content, so that painting only places finished pieces. Icons
 * and backgrounds come from caches shared by the tiles.
 */
#include "main/switch/switch_tile.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/switch/switcher_prefs.h"

#include <QDragEnterEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

// Presets run from -1 to 2 and are clamped, then shifted by one to index the tables. Style 2 is a
// row, style 1 an icon above its title, and other values a preview. Preset 0 gives a row of 380 by
// 28 with an 18 pixel icon, an icon tile of 100 by 100 with a 56 pixel icon, or a preview tile of
// 170 by 140 with a picture 100 high.
SwitchTile::Metrics SwitchTile::metrics(int style, int preset)
{
    const int i = std::clamp(preset, -1, 2) + 1;
    static const int previewW[] = { 132, 170, 220, 290 };
    static const int previewImg[] = { 78, 100, 130, 170 };
    static const int iconImg[] = { 40, 56, 72, 96 };
    static const int titleW[] = { 300, 380, 480, 600 };
    static const int titleH[] = { 24, 28, 32, 38 };
    if (style == 2) {
        return { titleW[i], titleH[i], titleH[i] - 10, 4 };
    }
    if (style == 1) {
        const int img = iconImg[i];
        return { std::max(96, 36 + img), 44 + img, img, 10 };
    }
    return { previewW[i], 40 + previewImg[i], previewImg[i], 10 };
}

// The name is left out when it equals the title, so a window titled like its application is not
// labelled twice. At most one state is appended, and the order of the tests decides which: a
// minimized window of a hidden application reads as minimized, and a desktop number shows only
// when neither applies.
QString SwitchTile::label(const WinItem& item)
{
    const QString name = item.app ? item.app->localizedName().value_or(QString()) : QString();
    QString text;
    switch (SwitcherPrefs::label()) {
    case Choice::Label::both:
        text = (name.isEmpty() || name == item.title) ? item.title : name + QStringLiteral(": ") + item.title;
        break;
    case Choice::Label::appName:
        text = name.isEmpty() ? item.title : name;
        break;
    default:
        text = item.title;
    }
    if (item.minimized) {
        text += QStringLiteral("  ") + L(QStringLiteral("(minimized)"));
    } else if (item.app && item.app->isHidden()) {
        text += QStringLiteral("  ") + L(QStringLiteral("(hidden)"));
    } else if (item.otherDesktop && item.desktop > 0) {
        text += QStringLiteral("  ") + LF(QStringLiteral("(Desktop %d)"), item.desktop);
    }
    return text;
}

namespace {

// Application icons at the sides tiles use, made once per icon image and side: the same few icons
// come back at every opening. Main thread only.
QPixmap sizedIcon(const QImage& icon, int side)
{
    if (icon.isNull() || side <= 0) {
        return {};
    }
    static QHash<QPair<qint64, int>, QPixmap> made;
    // The cache key of a QImage changes when its pixels are altered, so a changed icon gets a new
    // entry instead of the old picture. Emptying the whole table when it has grown past 512
    // entries bounds the pictures left behind that way.
    const QPair<qint64, int> key(icon.cacheKey(), side);
    if (auto it = made.constFind(key); it != made.constEnd()) {
        return *it;
    }
    if (made.size() > 512) {
        made.clear();
    }
    const QPixmap p
        = QPixmap::fromImage(icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    made.insert(key, p);
    return p;
}

} // namespace

SwitchTile::SwitchTile(const QString& text, const QImage& icon, int style, int preset, bool dark,
    std::optional<int> number, bool closable, QWidget* parent)
    : SwitchTile(style, preset, dark, parent)
{
    setContent(text, icon, number, closable);
}

// Builds a tile with its final size and boxes but no content; setContent must follow before there
// is a label or icon to draw. The boxes depend only on style and preset, so a tile can be given
// new content without being laid out anew, apart from its texts.
SwitchTile::SwitchTile(int style, int preset, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_style(style)
    , m_preset(preset)
    , m_radius(style == 2 ? 6 : 8)
{
    const Metrics m = metrics(style, preset);
    setFixedSize(m.w, m.h);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);

    // The tile draws its parts itself, in one pass: fifty tiles of five child widgets each took
    // most of the first frame's time in widget bookkeeping and style code. The labels stay, never
    // shown, as what the tile shows (its text, number and image).
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_labelFont = m_label->font();
    m_labelFont.setPointSizeF(style == 2 && preset > 0 ? 13 : 11);
    m_label->setFont(m_labelFont);
    m_label->hide();

    m_number = new QLabel(this);
    m_number->setTextFormat(Qt::PlainText);
    m_numberFont = m_number->font();
    m_numberFont.setPointSizeF(10);
    m_numberFont.setWeight(QFont::DemiBold);
    m_numberFont.setStyleHint(QFont::Monospace);
    m_number->setFont(m_numberFont);
    m_number->hide();

    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->hide();

    const int mid = m.h / 2;
    if (style == 2) {
        m_imageSide = m.img;
        m_imageRect = QRect(8, (m.h - m.img) / 2, m.img, m.img);
        m_closeRect = QRect(m.w - 6 - closeSide, mid - closeSide / 2, closeSide, closeSide);
        // QRect::right() is the last column inside the box, hence the + 1 before the gap of 8. At
        // preset 0 the icon covers columns 8 to 25 and the label starts at 34. The width stays 0
        // here because layOutTexts sets the right edge once the number's width is known.
        m_labelRect = QRect(m_imageRect.right() + 1 + 8, 0, 0, m.h);
    } else if (style == 1) {
        m_imageSide = m.img;
        m_imageRect = QRect((m.w - m.img) / 2, 10, m.img, m.img);
        m_closeRect = QRect(m.w - 2 - closeSide, 4, closeSide, closeSide);
        // The label takes what is left below the icon less a margin of 4. The tile is 44 higher
        // than its icon, so the label is 24 high at each preset: 44 - 10 - 6 - 4.
        m_labelRect
            = QRect(6, m_imageRect.bottom() + 1 + 6, m.w - 12, m.h - (m_imageRect.bottom() + 1 + 6) - 4);
        m_numberAt = QPoint(7, 5);
    } else {
        // Only the preview style has the small icon, so a null m_small is how the other methods
        // tell that there is no separate icon to fill or draw.
        m_small = new QLabel(this);
        m_small->setFixedSize(16, 16);
        m_small->hide();
        m_smallRect = QRect(8, 8, 16, 16);
        m_closeRect
            = QRect(m.w - 6 - closeSide, m_smallRect.center().y() - closeSide / 2 + 1, closeSide, closeSide);
        m_labelRect = QRect(m_smallRect.right() + 1 + 6, m_smallRect.y() - 4, 0, m_smallRect.height() + 8);
        // The box is fixed so that a thumbnail is fitted to it before the tile is first drawn.
        m_imageRect = QRect(8, m_smallRect.bottom() + 1 + 8, m.w - 16, m.img);
    }
    m_image->setFixedSize(m_imageRect.size());
}

// Replaces everything the tile shows, including a thumbnail set earlier, so setImage or setFitted
// has to come after this call. A null icon leaves the picture empty, and no number leaves the
// number's text empty, which layOutTexts and paintEvent take as a sign to give it no room.
void SwitchTile::setContent(const QString& text, const QImage& icon, std::optional<int> number, bool closable)
{
    m_label->setText(text);
    m_number->setText(number ? QString::number(*number) : QString());
    m_closable = closable;
    if (m_small) {
        m_small->setPixmap(sizedIcon(icon, 16));
        // Until a thumbnail comes, the application's icon stands in for it.
        m_image->setPixmap(sizedIcon(icon, std::min(metrics(m_style, m_preset).img - 16, 64)));
    } else {
        m_image->setPixmap(sizedIcon(icon, m_imageSide));
    }
    if (icon.isNull()) {
        m_image->clear();
    }
    layOutTexts();
    update();
}

// Where the label and the number go, and the label cut to its room: worked out once per content,
// so that drawing the tile lays out no text.
void SwitchTile::layOutTexts()
{
    const QFontMetrics numberMetrics(m_numberFont);
    const QString number = m_number->text();
    const int numberWidth = number.isEmpty() ? 0 : numberMetrics.horizontalAdvance(number);
    QRect labelRect = m_labelRect;
    if (m_style == 1) {
        m_numberRect = QRect(m_numberAt, QSize(numberWidth, numberMetrics.height()));
    } else {
        const int gap = m_style == 2 ? 4 : 3;
        // Outside the icon style the number ends just left of the close box and the label ends
        // before the number. In a row whose close box starts at 350, a number 7 wide starts at 339
        // and the label has room up to 333; without a number it has room up to 344. The close box
        // keeps its room even when the tile is not closable.
        m_numberRect = QRect(
            m_closeRect.left() - gap - numberWidth, m_labelRect.y(), numberWidth, m_labelRect.height());
        const int room
            = (number.isEmpty() ? m_closeRect.left() : m_numberRect.left()) - (m_style == 2 ? 6 : 4);
        labelRect.setRight(room - 1);
    }
    m_labelDrawn = labelRect;
    const QFontMetrics labelMetrics(m_labelFont);
    // Only the drawn copy is cut; m_label keeps the full text for text(). The width is held at 1
    // or more because a long number could leave the label no room at all.
    m_labelText.setText(
        labelMetrics.elidedText(m_label->text(), Qt::ElideRight, std::max(1, labelRect.width())));
    m_labelText.setTextFormat(Qt::PlainText);
    // Prepared with the same font that paintEvent sets before drawing; with another font
    // QStaticText would have to lay the text out again while painting.
    m_labelText.prepare(QTransform(), m_labelFont);
    m_numberText.setText(number);
    m_numberText.setTextFormat(Qt::PlainText);
    m_numberText.prepare(QTransform(), m_numberFont);
}

// The box is in logical units and ratio gives the device pixels per unit. A box of 154 by 100 at
// ratio 2 allows 308 by 200 pixels, so an image of 1540 by 800 becomes 308 by 160 and is drawn 154
// by 80. An image that already fits is not enlarged.
QPixmap SwitchTile::fitted(const QImage& image, QSize box, qreal ratio)
{
    if (image.isNull()) {
        return {};
    }
    const QSize pixels = box * ratio;
    if (image.width() <= pixels.width() && image.height() <= pixels.height()) {
        return QPixmap::fromImage(image);
    }
    QPixmap p = QPixmap::fromImage(image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    p.setDevicePixelRatio(ratio);
    return p;
}

// A null image empties the picture, including the application icon that setContent put there.
void SwitchTile::setImage(const QImage& image)
{
    if (image.isNull()) {
        m_image->clear();
        update(m_imageRect);
        return;
    }
    setFitted(fitted(image, imageBox(), 1));
}

// Takes a picture that was scaled beforehand, so no scaling is done here. Only the picture's box
// is repainted.
void SwitchTile::setFitted(const QPixmap& image)
{
    if (image.isNull()) {
        m_image->clear();
    } else {
        m_image->setPixmap(image);
    }
    update(m_imageRect);
}

void SwitchTile::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QString SwitchTile::text() const
{
    return m_label->text();
}

// A tile's rounded background, drawn once per size and state: a path filled with antialiasing for
// each of fifty tiles was a good part of the panel's first frame.
QPixmap SwitchTile::background(QSize size, int radius, bool dark, bool selected, const QColor& accent)
{
    static QHash<QString, QPixmap> made;
    // Everything that affects the drawing is in the key, so a changed accent colour makes a new
    // picture instead of finding the old one. The table is emptied once it has passed 64 entries,
    // which bounds what old sizes and colours leave behind.
    const QString key = QStringLiteral("%1x%2/%3/%4%5/%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(int(dark))
                            .arg(int(selected))
                            .arg(accent.rgba());
    if (auto it = made.constFind(key); it != made.constEnd()) {
        return *it;
    }
    if (made.size() > 64) {
        made.clear();
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = dark ? Qt::white : Qt::black;
    bg.setAlphaF(selected ? 0.16 : 0.06);
    QPainterPath path;
    // The outline of a selected tile is 3 wide and lies half outside its path, so an inset of 1.5
    // keeps it within the pixmap.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    p.fillPath(path, bg);
    if (selected) {
        p.setPen(QPen(accent, 3));
        p.drawPath(path);
    }
    p.end();
    made.insert(key, pixmap);
    return pixmap;
}

// The picture centred in its box, never scaled up: as a centred label showed it.
static void drawCentred(QPainter& p, const QRect& box, const QPixmap& pixmap)
{
    if (pixmap.isNull()) {
        return;
    }
    // The size in logical units, not pixels: a pixmap 308 pixels wide at ratio 2 counts as 154. A
    // 64 wide icon in a box that starts at 8 and is 154 wide is drawn at x 53.
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF at(
        box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2);
    p.drawPixmap(at, pixmap);
}

// The background goes first, as the other parts are drawn over it. Pictures are read from the
// hidden labels, while texts and their places come from the last layOutTexts.
void SwitchTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor fg = m_dark ? Qt::white : Qt::black;
    p.drawPixmap(
        0, 0, background(size(), m_radius, m_dark, m_selected, palette().color(QPalette::Highlight)));
    p.setRenderHint(QPainter::Antialiasing, false);
    drawCentred(p, m_imageRect, m_image->pixmap());
    if (m_small) {
        drawCentred(p, m_smallRect, m_small->pixmap());
    }
    p.setPen(fg);
    p.setFont(m_labelFont);
    const QSizeF labelSize = m_labelText.size();
    // In the icon style the label is centred across its box and starts at the top; in the others
    // it starts at the left and is centred in height, which lines it up with the number.
    const double labelX
        = m_style == 1 ? m_labelDrawn.x() + (m_labelDrawn.width() - labelSize.width()) / 2 : m_labelDrawn.x();
    const double labelY = m_style == 1 ? m_labelDrawn.y()
                                       : m_labelDrawn.y() + (m_labelDrawn.height() - labelSize.height()) / 2;
    p.drawStaticText(QPointF(labelX, labelY), m_labelText);
    if (!m_numberText.text().isEmpty()) {
        QColor dim = fg;
        dim.setAlphaF(0.55);
        p.setPen(dim);
        p.setFont(m_numberFont);
        const double y = m_style == 1
            ? m_numberRect.y()
            : m_numberRect.y() + (m_numberRect.height() - m_numberText.size().height()) / 2;
        p.drawStaticText(QPointF(m_numberRect.x(), y), m_numberText);
    }
    if (m_closable) {
        // A cross of two strokes: a glyph would send the font engine looking for a font that has it.
        QColor tint = fg;
        tint.setAlphaF(0.8);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tint, 1.5));
        const QRectF cross = QRectF(m_closeRect).adjusted(5, 5, -5, -5);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
}

bool SwitchTile::event(QEvent* e)
{
    // Only the close box has a tip. Returning true ends the event here, so QWidget does not handle
    // it as well, and hiding the text removes the tip once the pointer has left the box.
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        if (m_closable && m_closeRect.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), L(QStringLiteral("Close window")), this, m_closeRect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

// Acts on the press, without waiting for the release. A press on the close box of a closable tile
// never picks the window, even when onClose is not set. With the setting on, a middle press
// anywhere on the tile counts as closing.
void SwitchTile::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (m_closable && m_closeRect.contains(e->position().toPoint())) {
            if (onClose) {
                onClose();
            }
        } else if (onPick) {
            onPick();
        }
    } else if (e->button() == Qt::MiddleButton && Settings::middleClick()) {
        if (onClose) {
            onClose();
        }
    }
}

// Only reports the pointer; the tile does not select itself, as the selection changes through
// setSelected alone.
void SwitchTile::enterEvent(QEnterEvent*)
{
    if (onEnter) {
        onEnter();
    }
}

// Keeps local files only, so a dragged web link gives an empty list, and the drag handlers then
// refuse it.
QStringList SwitchTile::files(const QMimeData* data)
{
    QStringList out;
    if (!data) {
        return out;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            out.append(url.toLocalFile());
        }
    }
    return out;
}

// Qt sends the later move and drop events only to a widget that accepted the drag on entry, so
// refusing here ends the matter for this tile. onDragOver is called once per entry, not for each
// move.
void SwitchTile::dragEnterEvent(QDragEnterEvent* e)
{
    if (!onDrop || files(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    if (onDragOver) {
        onDragOver();
    }
    e->acceptProposedAction();
}

// Makes the same test as on entry, so the answer stays the same while the pointer moves, unless
// onDrop is changed meanwhile.
void SwitchTile::dragMoveEvent(QDragMoveEvent* e)
{
    if (!onDrop || files(e->mimeData()).isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
}

void SwitchTile::dropEvent(QDropEvent* e)
{
    const QStringList paths = files(e->mimeData());
    if (paths.isEmpty() || !onDrop) {
        e->ignore();
        return;
    }
    // The owner has the last word: when onDrop returns false, the drag's source is not told that
    // the files were taken.
    if (onDrop(paths)) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

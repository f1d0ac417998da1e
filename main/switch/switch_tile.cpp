#include "main/switch/switch_tile.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/switch/switcher_prefs.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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

QString SwitchTile::label(const WinItem& item)
{
    const QString name = item.app ? item.app->localizedName().value_or(QString()) : QString();
    QString text;
    switch (SwitcherPrefs::label()) {
    case 2:
        text = (name.isEmpty() || name == item.title) ? item.title : name + QStringLiteral(": ") + item.title;
        break;
    case 1:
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
    const QColor fg = dark ? Qt::white : Qt::black;

    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setPointSizeF(style == 2 && preset > 0 ? 13 : 11);
    m_label->setFont(f);
    m_label->setMinimumWidth(1);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, fg);
    m_label->setPalette(pal);

    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(L(QStringLiteral("Close window")));
    m_close->setAccessibleName(L(QStringLiteral("Close window")));
    m_close->setFixedWidth(18);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose) {
            onClose();
        }
    });

    m_number = new QLabel(this);
    m_number->setTextFormat(Qt::PlainText);
    QPalette npal = m_number->palette();
    QColor dim = fg;
    dim.setAlphaF(0.55);
    npal.setColor(QPalette::WindowText, dim);
    m_number->setPalette(npal);

    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);

    if (style == 2) {
        m_imageSide = m.img;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 6, 0);
        row->setSpacing(8);
        m_image->setFixedSize(m.img, m.img);
        row->addWidget(m_image);
        row->addWidget(m_label, 1);
        row->addWidget(m_number);
        row->addWidget(m_close);
    } else if (style == 1) {
        m_imageSide = m.img;
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(6, 10, 6, 4);
        col->setSpacing(6);
        m_image->setFixedSize(m.img, m.img);
        col->addWidget(m_image, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter);
        col->addWidget(m_label);
        m_number->move(7, 5);
        m_close->move(m.w - 20, 4);
    } else {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(8, 8, 8, 8);
        col->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        m_small = new QLabel(this);
        m_small->setFixedSize(16, 16);
        head->addWidget(m_small);
        head->addWidget(m_label, 1);
        head->addWidget(m_number);
        head->addWidget(m_close);
        col->addLayout(head);
        // The box is fixed so that a thumbnail is fitted to it before the tile is first laid out.
        m_image->setFixedSize(m.w - 16, m.img);
        col->addWidget(m_image, 1);
    }
}

void SwitchTile::setContent(const QString& text, const QImage& icon, std::optional<int> number, bool closable)
{
    m_label->setText(text);
    m_number->setText(number ? QString::number(*number) : QString());
    m_close->setVisible(closable);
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
}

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

void SwitchTile::setImage(const QImage& image)
{
    if (image.isNull()) {
        m_image->clear();
        return;
    }
    setFitted(fitted(image, imageBox(), 1));
}

void SwitchTile::setFitted(const QPixmap& image)
{
    if (image.isNull()) {
        m_image->clear();
        return;
    }
    m_image->setPixmap(image);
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

void SwitchTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = m_dark ? Qt::white : Qt::black;
    bg.setAlphaF(m_selected ? 0.16 : 0.06);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), m_radius, m_radius);
    p.fillPath(path, bg);
    if (m_selected) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.drawPath(path);
    }
}

void SwitchTile::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (onPick) {
            onPick();
        }
    } else if (e->button() == Qt::MiddleButton && Settings::middleClick()) {
        if (onClose) {
            onClose();
        }
    }
}

void SwitchTile::enterEvent(QEnterEvent*)
{
    if (onEnter) {
        onEnter();
    }
}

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
    if (onDrop(paths)) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

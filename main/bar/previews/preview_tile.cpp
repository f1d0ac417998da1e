/*
 * Builds and paints one preview tile: a row of icon, title and close button above a large picture.
 * The hover handlers set in the constructor change only the background's opacity, which paintEvent
 * draws. Clicks leave through onPick and onClose, so the owner decides what they do. The window's
 * title, focus and minimized state are read once, at construction; a change shows only in a new
 * tile.
 */
#include "main/bar/previews/preview_tile.h"

#include "main/core/localization.h"
#include "main/core/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

PreviewTile::PreviewTile(WinItemRef item, QWidget* parent)
    : HoverView(parent)
    , m_item(std::move(item))
{
    setFixedSize(width, height);
    m_baseAlpha = m_item->focused ? 0.14 : 0.06;
    m_alpha = m_baseAlpha;
    // Without an application the icon is null, and both icon labels stay empty.
    const QImage appIcon = m_item->app ? m_item->app->icon() : QImage();

    auto* small = new QLabel(this);
    small->setFixedSize(16, 16);
    if (!appIcon.isNull()) {
        small->setPixmap(
            QPixmap::fromImage(appIcon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    m_title = new QLabel(this);
    // Titles come from other programs; plain text keeps any markup in them from being interpreted.
    m_title->setTextFormat(Qt::PlainText);
    QString text = m_item->title;
    if (m_item->minimized) {
        text += QStringLiteral("  ") + L(QStringLiteral("(minimized)"));
    }
    m_title->setText(text);
    QFont f = m_title->font();
    f.setPointSizeF(11);
    m_title->setFont(f);
    m_title->setMinimumWidth(1);
    // The title's own width is ignored, so a long one is cut off instead of pushing out the close
    // button. It gets what the row leaves: 220 - 14 - 16 - 18 - 12 = 160.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(pal);

    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setFixedWidth(18);
    // No tool tip: it would open over the neighbouring previews. White, as the title, on the dark panel.
    m_close->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; background: transparent; font-size: 13px; }"
                       "QToolButton:hover { background: rgba(255,255,255,50); border-radius: 4px; }"));
    m_close->setAccessibleName(L(QStringLiteral("Close window")));
    connect(m_close, &QToolButton::clicked, this, &PreviewTile::closeClicked);

    m_image = new QLabel(this);
    // 204 x 130. With 8 above, 8 below and 8 between, 16 of the tile's 170 remain for the top row,
    // the small icon's height.
    m_image->setFixedSize(width - 16, height - 40);
    m_image->setAlignment(Qt::AlignCenter);
    if (!appIcon.isNull()) {
        m_image->setPixmap(
            QPixmap::fromImage(appIcon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    top->addWidget(small);
    top->addWidget(m_title, 1);
    top->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 6, 8);
    column->setSpacing(8);
    column->addLayout(top);
    column->addWidget(m_image);

    // The highlight while hovered; whatever onEnter held before still runs.
    QPointer<PreviewTile> self(this);
    // The guard matters because the handler can be copied out of the tile, as
    // PreviewController::show does when it wraps it.
    onEnter = [self, before = onEnter] {
        if (self) {
            self->m_alpha = 0.22;
            self->update();
        }
        if (before) {
            before();
        }
    };
    onExit = [self] {
        if (self) {
            self->m_alpha = self->m_baseAlpha;
            self->update();
        }
    };
}

QString PreviewTile::title() const
{
    return m_title->text();
}

void PreviewTile::setImage(const QImage& image)
{
    // A failed capture leaves the present picture, at first the icon, in place.
    if (image.isNull()) {
        return;
    }
    m_image->setPixmap(QPixmap::fromImage(
        image.scaled(m_image->size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PreviewTile::closeClicked()
{
    if (onClose) {
        onClose();
    }
}

void PreviewTile::mousePressEvent(QMouseEvent* event)
{
    // Acts on the press, not the release. A left press on the close button is taken by that
    // button, so closing does not also pick.
    if (event->button() == Qt::LeftButton) {
        if (onPick) {
            onPick();
        }
    } else if (event->button() == Qt::MiddleButton && Settings::middleClick()) {
        closeClicked();
    }
}

void PreviewTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // White at low opacity lightens the dark strip behind the tile.
    p.setBrush(QColor::fromRgbF(1, 1, 1, m_alpha));
    p.drawRoundedRect(rect(), 8, 8);
}

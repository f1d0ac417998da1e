/*
 * Shows a content widget in a frameless pop-up placed next to an anchor. Each popover serves for
 * one showing: hiding it emits closed and then schedules its deletion.
 */
#include "main/bar/tray/tray_popover.h"

#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

Popover::Popover(QWidget* content)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    // The style sheet's "#popover" selector matches this name, so the two must change together.
    setObjectName(QStringLiteral("popover"));
    setStyleSheet(
        QStringLiteral("#popover { background: #2a2a2c; border: 1px solid #4a4a4c; border-radius: 8px; }"
                       "QLabel, QCheckBox { color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void Popover::showFrom(QWidget* anchor, bool below)
{
    adjustSize();
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint at(a.center().x() - width() / 2, below ? a.bottom() + 4 : a.top() - height() - 4);
    if (QScreen* screen = anchor->screen()) {
        const QRect s = screen->geometry();
        // std::clamp needs its lower bound not above its upper one; the max ensures that when the
        // popover is wider than the screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), s.left(), std::max(s.left(), s.right() - width())));
        at.setY(std::clamp(at.y(), s.top(), std::max(s.top(), s.bottom() - height())));
    }
    move(at);
    show();
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    // Gone once hidden, whoever hid it: a click outside, the tray, or the window system.
    deleteLater();
}

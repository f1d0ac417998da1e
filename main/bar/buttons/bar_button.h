#pragma once

#include "main/bar/buttons/button_drag.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

// The platform's named colours as the bar draws them on its dark background.
namespace BarColors {
inline QColor blue()
{
    return QColor(10, 132, 255);
}
inline QColor red()
{
    return QColor(255, 69, 58);
}
inline QColor orange()
{
    return QColor(255, 159, 10);
}
inline QColor yellow()
{
    return QColor(255, 214, 10);
}
} // namespace BarColors

// A symbol drawn in code, where the platform's symbol images do not exist: a transparent square
// of side points with antialiasing on.
QImage drawnSymbol(int side, const std::function<void(QPainter&)>& draw);

// Other programs' texts (window titles, file and application names) shown as plain text: a tool
// tip that never reads as markup, a menu entry whose "&" is no mnemonic.
QString plainToolTip(const QString& text);
QString menuText(const QString& text);

// The key by which the bar orders an icon (Settings::appOrder holds the user's order of keys).
class OrderedIcon {
public:
    virtual ~OrderedIcon() = default;
    virtual QString orderKey() const = 0;
};

// What task buttons and pin buttons share: a rounded, borderless button drawn in code with an
// icon and an optional title, a press that becomes a click on release, and its primary action.
class BarButton : public QWidget, public OrderedIcon {
    Q_OBJECT
public:
    explicit BarButton(QWidget* parent = nullptr);

    // The primary action: the button's click, and what Win+number does.
    virtual void clicked() = 0;

    const QImage& icon() const { return m_icon; }
    const QString& title() const { return m_title; }
    // The background's colour (transparent: none).
    QColor background() const { return m_background; }
    // The whole button's opacity.
    double alpha() const { return m_alpha; }

protected:
    void setIcon(const QImage& icon, double side) { m_icon = icon, m_iconSide = side; }
    void setTitle(const QString& title, const QColor& colour) { m_title = title, m_titleColour = colour; }
    void setBackground(const QColor& colour);
    void setAlpha(double alpha);
    // Extra drawing above the icon (indicators).
    virtual void paintOver(class QPainter&) { }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A left press begins (the button may hide things first).
    virtual void leftPress() { }
    // A press of another button.
    virtual void rightPress(QMouseEvent*) { }
    virtual void otherPress(QMouseEvent*) { }
    // After a drag stored a new order of the row: the bars show it.
    virtual void reordered() { }

private:
    // Moves this button within its row to where the pointer (in the row's coordinates) is.
    void dragTo(double x);
    void storeRowOrder();

    QImage m_icon;
    double m_iconSide = 0;
    QString m_title;
    QColor m_titleColour = Qt::white;
    QColor m_background = Qt::transparent;
    double m_alpha = 1.0;
    IconPress m_press;
};

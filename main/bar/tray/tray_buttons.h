#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStaticText>
#include <QToolButton>

#include <functional>

class Tray;
struct TrayButtonLook;

// A symbol by name: the icon theme's picture for it, else a drawn character; null for a name the
// tray does not know.
QIcon symbolIcon(const QString& name, const QColor& colour);

// A borderless tray button that shows a named symbol; the symbol's name stays readable as the
// "symbol" property.
class TrayButton : public QToolButton {
    Q_OBJECT
public:
    explicit TrayButton(QWidget* parent = nullptr);
    void setSymbol(const QString& name);
    // Its symbol again, as the icon theme has it now.
    void lookAgain();
    QString symbol() const { return m_symbol; }
    void setLook(const TrayButtonLook& look);

private:
    QString m_symbol;
};

// The processor and memory meter: its lines of text, drawn from laid-out lines it keeps, since
// the figures change every few seconds and each change would otherwise lay the text out again
// through the style.
class MeterButton : public TrayButton {
    Q_OBJECT
public:
    using TrayButton::TrayButton;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QStaticText& line(const QString& text);

    QHash<QString, QStaticText> m_lines;
};

// The screenshot button: a right click offers the other kinds of screenshot.
class SnipButton : public TrayButton {
    Q_OBJECT
public:
    using TrayButton::TrayButton;
    QPointer<Tray> tray;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The volume button: the scroll wheel hands its amount (one notch is 1) to onScroll.
class ScrollButton : public TrayButton {
    Q_OBJECT
public:
    using TrayButton::TrayButton;
    std::function<void(double)> onScroll;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

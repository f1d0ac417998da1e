#pragma once

#include <QWidget>

#include <functional>

// A view that reports the pointer entering and leaving it, and takes a click at once even in a
// window that never has the focus. Base of the bar's preview tiles and the strip that holds them.
class HoverView : public QWidget {
    Q_OBJECT
public:
    explicit HoverView(QWidget* parent = nullptr);

    // Run when the pointer enters or leaves the view; nothing else happens on these events.
    std::function<void()> onEnter;
    std::function<void()> onExit;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

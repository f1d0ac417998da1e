#pragma once

#include <QWidget>

// The strip at the far end of the bar that shows the desktop; its first click acts even while
// another application is in front.
class ShowDesktopButton : public QWidget {
    Q_OBJECT
public:
    explicit ShowDesktopButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

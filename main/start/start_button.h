#pragma once

#include <QPushButton>

class QMenu;

// The bar's Start button: a plain push button; a right click pops up the power menu at the
// pointer.
class StartButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The power menu, built afresh for this showing.
    static QMenu* powerMenu(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

#pragma once

#include <QFrame>

// A dark pop-over that opens beside an anchor and closes at a click outside it (anywhere on the
// desktop: as a pop-up it holds the pointer while open).
class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* content);
    // Opens below the anchor when below, else above it, centred on it and kept on its screen.
    void showFrom(QWidget* anchor, bool below);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
};

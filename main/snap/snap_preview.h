#pragma once

#include "platform/port/geometry.h"

#include <QWidget>

class PanelShape;

// The translucent rectangle that shows where a dragged window will land: above every window,
// never under the pointer, never focused.
class SnapPreview : public QWidget {
    Q_OBJECT
public:
    SnapPreview();

    // At a zone's rectangle (interface coordinates), 6 points inside it.
    void showAt(const Rect& zone);
    // Interface coordinates of where it shows; meaningful while visible.
    Rect frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Rect m_frame;
    PanelShape* m_shape;
};

#pragma once

#include "main/snap/snap_geometry.h"

#include <QList>

#include <memory>
#include <optional>

class QWidget;

// The layout picker at the top middle of a screen: four miniature layouts whose cells are zones;
// releasing a dragged window over a cell snaps it there. The cells keep the proportions of the
// main screen's usable area when the picker was made. The panel is in interface coordinates; its
// view never takes the pointer or the focus. Main thread only.
class SnapLayoutPicker {
public:
    struct Cell {
        SnapZone zone;
        Rect frame; // in the panel, origin at its lower-left corner
    };

    static constexpr double panelWidth = 434, panelHeight = 80;

    // Nothing from a usable area of no size: the cells divide by it.
    static std::unique_ptr<SnapLayoutPicker> make(const Rect& mainUsable);
    ~SnapLayoutPicker();

    bool isOpen() const { return m_open; }
    // The screen index the picker was last opened on.
    int screen() const { return m_screen; }
    // Interface coordinates; where it stands, or last stood.
    Rect panelFrame() const { return m_frame; }
    const QList<Cell>& cells() const { return m_cells; }
    // The cell marked by the last hover.
    std::optional<SnapZone> hovered() const { return m_hovered; }

    // Centred at the top of the screen's visible area, 6 points below it.
    void open(int on, const Rect& frame, const Rect& visible);
    // The zone of the cell under an interface point (a cell reaches 2 points beyond its edges);
    // that cell is marked.
    std::optional<SnapZone> hover(Point p);
    void close();
    // More than 120 points below the panel.
    bool farAway(Point p) const;

    QWidget* view() const;

private:
    explicit SnapLayoutPicker(QList<Cell> cells);
    void redraw();

    QList<Cell> m_cells;
    bool m_open = false;
    int m_screen = 0;
    Rect m_frame;
    std::optional<SnapZone> m_hovered;
    class View;
    std::unique_ptr<View> m_view;
};

#pragma once

#include "main/core/panel_paint.h"
#include "platform/port/observers.h"

#include <QObject>
#include <QRegion>
#include <QSize>

#include <functional>
#include <memory>

class Compositing;
class QWidget;

namespace ShellLook {
// Whether a compositor blends the shell's see-through pixels with what lies behind them, as the
// platform's Compositing port tells; none without the port.
bool composited();
} // namespace ShellLook

// Calls back on the main thread whenever a compositor starts or stops, for as long as it lives.
class CompositingWatch {
public:
    explicit CompositingWatch(std::function<void()> changed);
    ~CompositingWatch();
    CompositingWatch(const CompositingWatch&) = delete;
    CompositingWatch& operator=(const CompositingWatch&) = delete;

private:
    Compositing* m_port = nullptr;
    ObserverId m_id = 0;
    std::shared_ptr<std::function<void()>> m_changed;
};

// Calls changed whenever a compositor starts or stops, for as long as owner lives.
void followCompositing(QObject* owner, std::function<void()> changed);

// The whole pixels of a rounded rectangle of that size: what a window cut to it shows. With ring,
// only a frame that wide along its rounded edge.
QRegion roundedRegion(QSize size, int radius, int ring = 0);

// Fits a rounded panel's window to the desktop it stands on. The window gets an alpha channel (when
// it is not made yet; else it must have one). With a compositor the corners are see-through; without
// one the window is cut to its rounded outline, so that its corners show what lies behind it, and
// the panel is painted opaque. Follows the window's size and the compositor starting and stopping.
// A child of the window.
class PanelShape : public QObject {
public:
    // With ring, the window is cut to a frame that wide along its edge when there is no compositor:
    // a see-through fill would hide what lies behind it.
    PanelShape(QWidget* window, int radius, int ring = 0);

    bool composited() const;
    // How to paint a panel of that colour on the window now.
    PanelLook look(const QColor& colour) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reshape();

    QWidget* m_window;
    int m_radius;
    int m_ring;
    CompositingWatch m_watch;
};

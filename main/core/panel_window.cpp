#include "main/core/panel_window.h"

#include "platform/port/compositing.h"
#include "platform/port/platform.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

bool ShellLook::composited()
{
    return hasPlatform() && platform().compositing && platform().compositing->running();
}

CompositingWatch::CompositingWatch(std::function<void()> changed)
    : m_changed(std::make_shared<std::function<void()>>(std::move(changed)))
{
    if (!hasPlatform() || !platform().compositing) {
        return;
    }
    m_port = platform().compositing;
    // A port that outlives this watch calls nothing.
    m_id = m_port->observeChanges([weak = std::weak_ptr(m_changed)] {
        if (const auto changed = weak.lock(); changed && *changed) {
            (*changed)();
        }
    });
}

CompositingWatch::~CompositingWatch()
{
    // Only while the port is still the platform's: a test's desktop may have gone first.
    if (m_port && hasPlatform() && platform().compositing == m_port) {
        m_port->removeObserver(m_id);
    }
}

namespace {

// Holds a watch for as long as its parent lives.
class CompositingFollower : public QObject {
public:
    CompositingFollower(QObject* owner, std::function<void()> changed)
        : QObject(owner)
        , m_watch(std::move(changed))
    {
    }

private:
    CompositingWatch m_watch;
};

} // namespace

void followCompositing(QObject* owner, std::function<void()> changed)
{
    new CompositingFollower(owner, std::move(changed));
}

QRegion roundedRegion(QSize size, int radius, int ring)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0) {
        return {};
    }
    const int r = std::clamp(radius, 0, std::min(w, h) / 2);
    // How far in from the side the row y (counted from the nearer edge) starts, for a circle of
    // radius rr: a pixel belongs when its centre lies inside the circle.
    auto inset = [](int y, int rr) {
        if (y >= rr) {
            return 0;
        }
        const double dy = rr - (y + 0.5);
        return int(std::ceil(rr - std::sqrt(double(rr) * rr - dy * dy) - 0.5));
    };
    auto rounded = [&](const QRect& box, int rr) {
        QRegion region;
        const int bh = box.height();
        // The corner rows one by one, the straight middle as one rectangle.
        for (int y = 0; y < std::min(rr, bh); ++y) {
            const int in = inset(y, rr);
            const QRect row(box.left() + in, 0, box.width() - 2 * in, 1);
            region += row.translated(0, box.top() + y);
            region += row.translated(0, box.bottom() - y);
        }
        if (bh > 2 * rr) {
            region += QRect(box.left(), box.top() + rr, box.width(), bh - 2 * rr);
        }
        return region;
    };
    const QRegion outer = rounded(QRect(0, 0, w, h), r);
    if (ring <= 0 || 2 * ring >= std::min(w, h)) {
        return outer;
    }
    const QRect innerBox(ring, ring, w - 2 * ring, h - 2 * ring);
    return outer - rounded(innerBox, std::max(0, r - ring));
}

PanelShape::PanelShape(QWidget* window, int radius, int ring)
    : QObject(window)
    , m_window(window)
    , m_radius(radius)
    , m_ring(ring)
    , m_watch([this] {
        reshape();
        m_window->update();
    })
{
    if (!m_window->testAttribute(Qt::WA_WState_Created)) {
        m_window->setAttribute(Qt::WA_TranslucentBackground);
    }
    m_window->installEventFilter(this);
    reshape();
}

bool PanelShape::composited() const
{
    return ShellLook::composited();
}

PanelLook PanelShape::look(const QColor& colour) const
{
    if (composited()) {
        return { colour, m_radius, QColor(Qt::transparent) };
    }
    // Opaque: the window shows its pixels as they are, and outside the cut nothing of it shows.
    QColor opaque = colour;
    opaque.setAlpha(255);
    return { colour, m_radius, opaque };
}

bool PanelShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        reshape();
    }
    return QObject::eventFilter(watched, event);
}

void PanelShape::reshape()
{
    if (composited()) {
        if (!m_window->mask().isEmpty()) {
            m_window->clearMask();
        }
        return;
    }
    const QRegion cut = roundedRegion(m_window->size(), m_radius, m_ring);
    if (m_window->mask() != cut) {
        m_window->setMask(cut);
    }
}

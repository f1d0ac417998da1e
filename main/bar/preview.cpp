/*
 * Places the preview strip beside the bar and tracks which task button it belongs to. Hovering
 * starts a delayed show and leaving starts a delayed hide; each cancels what was pending, so at
 * most one timer runs. Entering the strip calls off the hide.
 */
#include "main/bar/preview.h"

#include "main/bar/task_button.h"
#include "main/bar/taskbar.h"
#include "platform/port/platform.h"

#include <algorithm>

namespace PreviewStrip {

int tileLimit(double screenWidth)
{
    return std::max(1, int((screenWidth - 40) / (tileWidth + tileSpacing)));
}

Rect frame(int tiles, double buttonMidX, const Rect& screen, const Rect& bar, bool barTop)
{
    const int n = std::max(1, tiles);
    const double width = n * tileWidth + (n - 1) * tileSpacing + 16;
    // The strip is centred on the button, then kept 6 points inside the screen. On a screen from 0
    // to 1000, a 400-wide strip for a button at 950 moves from 750 to 594.
    double x = std::max(buttonMidX - width / 2, screen.origin.x + 6);
    x = std::min(x, screen.origin.x + screen.size.width - width - 6);
    // Here y grows upwards, so a strip under a top bar gets the smaller y.
    const double y = barTop ? bar.origin.y - height - 6 : bar.origin.y + bar.size.height + 6;
    return Rect(x, y, width, height);
}

} // namespace PreviewStrip

PreviewController::PreviewController(Taskbar* bar)
    : QObject(bar)
    , m_bar(bar)
{
}

PreviewController::~PreviewController()
{
    // The timers live in the platform's scheduler, which may be gone before the bar.
    if (hasPlatform()) {
        cancelTimers();
    }
}

void PreviewController::cancelTimers()
{
    for (std::optional<TimerId>* timer : { &m_showTimer, &m_hideTimer }) {
        if (*timer) {
            platform().scheduler->cancel(**timer);
            timer->reset();
        }
    }
}

void PreviewController::show(TaskButton* button)
{
    if (!button) {
        return;
    }
    cancelTimers();
    ++m_token;
    m_shownFor = button;
    m_visible = true;
}

void PreviewController::hide()
{
    cancelTimers();
    ++m_token;
    m_shownFor = nullptr;
    m_visible = false;
}

void PreviewController::hoverStart(TaskButton* button)
{
    cancelTimers();
    // With a strip already up, moving to another button switches at once, without the delay.
    if (m_visible) {
        show(button);
        return;
    }
    QPointer<PreviewController> self(this);
    QPointer<TaskButton> target(button);
    m_showTimer = platform().scheduler->after(showDelay, [self, target] {
        if (self) {
            // The timer has fired, so its id is dropped before show() would cancel it. The button
            // may have died meanwhile; show() then ignores the null.
            self->m_showTimer.reset();
            self->show(target);
        }
    });
}

void PreviewController::hoverEnd()
{
    cancelTimers();
    QPointer<PreviewController> self(this);
    m_hideTimer = platform().scheduler->after(hideDelay, [self] {
        if (self) {
            self->m_hideTimer.reset();
            self->hide();
        }
    });
}

void PreviewController::stripEntered()
{
    if (m_hideTimer) {
        platform().scheduler->cancel(*m_hideTimer);
        m_hideTimer.reset();
    }
}

TaskButton* PreviewController::shownFor() const
{
    return m_shownFor;
}

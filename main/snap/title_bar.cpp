/*
 * Turns a plain double-click on another application's title bar into maximising, restoring or
 * minimising that window. A mouse-down goes through handle to hitTitleBar, which climbs from the
 * element under the pointer to its window, checks the window and the clicked band, and picks an
 * Action. The change itself is posted to the scheduler, so the event is answered before the window
 * moves. The flag swallowUp links a handled press to its release, so events have to arrive in
 * order and on one thread.
 */
#include "main/snap/title_bar.h"

#include "main/core/ax.h"
#include "main/core/settings.h"
#include "main/snap/snapper.h"
#include "platform/port/ax_names.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

#include <QPointer>

namespace {

// Between a handled mouse-down and the next left-mouse event.
bool swallowUp = false;

constexpr quint64 modifierMask = 0x20000 | 0x40000 | 0x80000 | 0x100000;

enum class Action { maximise, restore, minimise };

// The reads of one hit test under its deadline, on the scheduler's monotonic clock: each element
// asked waits at most what is left of it, and past it nothing more is asked.
class Budget {
public:
    // The end is fixed here, once, so the climb, the window checks and the toolbar search all draw
    // on the same 0.1 s.
    Budget(Accessibility& ax, Scheduler& clock)
        : m_ax(ax)
        , m_clock(clock)
        , m_end(clock.now() + TitleBar::deadline)
    {
    }
    bool spent() const { return m_clock.now() >= m_end; }
    std::optional<AxValue> copy(const AxElement& el, const QString& attribute)
    {
        // Time run out and a failed read both come back as nothing, so callers cannot tell them
        // apart. That is why hitTitleBar asks spent() again before it trusts what it read.
        return bound(el) ? Ax::copy(m_ax, el, attribute) : std::nullopt;
    }
    std::optional<QString> text(const AxElement& el, const QString& attribute)
    {
        const std::optional<AxValue> v = copy(el, attribute);
        return v ? v->toText() : std::nullopt;
    }
    std::optional<Rect> frame(const AxElement& el) { return bound(el) ? Ax::frame(m_ax, el) : std::nullopt; }
    bool hitTest(Point p, AxElement* out)
    {
        const AxElement systemWide = m_ax.systemWideElement();
        // The system-wide element's time-out is every element's default: it is left as it is.
        return !spent() && m_ax.elementAtPosition(systemWide, p, out) == AxError::Success && !out->isNull();
    }

private:
    // Has to run before each read, as the time left shrinks: 0.03 s into the deadline an element
    // gets 0.07 s to answer.
    bool bound(const AxElement& el)
    {
        if (spent()) {
            return false;
        }
        if (el.role != AxElement::Role::SystemWide) {
            m_ax.setMessagingTimeout(el, m_end - m_clock.now());
        }
        return true;
    }

    Accessibility& m_ax;
    Scheduler& m_clock;
    double m_end;
};

// The window whose title bar is at p, and what a double-click there does; nothing when the click
// is not the title bar's.
std::optional<std::pair<AxElement, Action>> hitTitleBar(Point p, Snapper& snapper)
{
    Platform& pf = platform();
    if (!pf.accessibility || !pf.scheduler) {
        return std::nullopt;
    }
    Budget budget(*pf.accessibility, *pf.scheduler);
    AxElement hit;
    if (!budget.hitTest(p, &hit)) {
        return std::nullopt;
    }
    std::optional<AxElement> window;
    AxElement el = hit;
    // At most 12 elements are examined, which also ends a chain of parents that loops. A text
    // inside a toolbar takes three: text, toolbar, window. A rejected role anywhere on the way
    // refuses the click, so a label inside a button is refused with its button.
    for (int examined = 0; examined < 12 && !window; ++examined) {
        const std::optional<QString> role = budget.text(el, AxName::role);
        if (!role || TitleBar::reject().contains(*role)) {
            return std::nullopt;
        }
        if (*role == AxName::windowRole) {
            window = el;
            break;
        }
        const std::optional<AxValue> parent = budget.copy(el, AxName::parent);
        const std::optional<AxElement> up = parent ? parent->toElement() : std::nullopt;
        if (!up) {
            return std::nullopt;
        }
        el = *up;
    }
    if (!window || budget.spent()) {
        return std::nullopt;
    }
    qint32 pid = 0;
    // This program's own windows are left alone. Without a workspace the process cannot be
    // compared and the check is passed over.
    if (pf.accessibility->pid(*window, &pid) != AxError::Success
        || (pf.workspace && pid == pf.workspace->ownPid())) {
        return std::nullopt;
    }
    if (budget.text(*window, AxName::subrole) != AxName::standardWindow) {
        return std::nullopt;
    }
    // An attribute that is missing or cannot be read counts as false, so a window that does not
    // report a full-screen state is still accepted.
    auto isTrue = [&](const QString& attribute) {
        const std::optional<AxValue> v = budget.copy(*window, attribute);
        return v && v->toBoolean() == true;
    };
    if (isTrue(AxName::fullScreen) || isTrue(AxName::minimized)) {
        return std::nullopt;
    }
    const std::optional<Rect> frame = budget.frame(*window);
    // Written as a negated comparison so that a width that is not a number is refused too.
    if (!frame || !(frame->width() > 0)) {
        return std::nullopt;
    }

    // The band: the title bar the window manager draws where its depth is known, else the top 30
    // points of the frame, or down to the bottom of a toolbar that joins the title bar.
    if (p.x < frame->minX() || p.x > frame->maxX()) {
        return std::nullopt;
    }
    const double dy = p.y - frame->minY();
    const std::optional<AxValue> drawn = budget.copy(*window, AxName::titleBarHeight);
    if (const std::optional<double> depth = drawn ? drawn->toNumber() : std::nullopt) {
        // The drawn depth is exclusive: with a depth of 28, dy from 0 to just under 28 is the
        // title bar. A depth of 0 refuses each click.
        if (dy < 0 || dy >= *depth) {
            return std::nullopt;
        }
    } else {
        // Up to 30 is accepted without more reads and beyond 60 is refused at once, so only the
        // clicks between pay for a search through the window's children.
        if (dy < 0 || dy > 60) {
            return std::nullopt;
        }
        if (dy > 30) {
            const std::optional<AxValue> kids = budget.copy(*window, AxName::children);
            std::optional<AxElement> toolbar;
            for (const AxValue& v : kids ? kids->toArray().value_or(QList<AxValue>()) : QList<AxValue>()) {
                const std::optional<AxElement> child = v.toElement();
                if (child && budget.text(*child, AxName::role) == AxName::toolbarRole) {
                    toolbar = child;
                    break;
                }
            }
            const std::optional<Rect> bar = toolbar ? budget.frame(*toolbar) : std::nullopt;
            // The toolbar must start no more than 8 below the window's top and reach down to the
            // click. With the window at 100 and a toolbar from 104 to 152, its bottom lies at 52:
            // dy 45 is accepted, dy 55 is not.
            if (!bar || bar->minY() > frame->minY() + 8 || dy > bar->maxY() - frame->minY()) {
                return std::nullopt;
            }
        }
    }
    // A read cut off by the deadline looks like a missing attribute, which above means "not full
    // screen" or "depth unknown". Such answers must not lead to an action.
    if (budget.spent()) {
        return std::nullopt;
    }

    if (Settings::titleBarAction() == 1) {
        return std::make_pair(*window, Action::minimise);
    }
    if (snapper.isMaximisedHere(*window, *frame)) {
        return std::make_pair(*window, Action::restore);
    }
    if (snapper.isMaximised(*frame)) {
        // Maximised by other means: the application may know what to do with the double-click.
        if (!snapper.canRestore(*window)) {
            // Nothing found means handle returns false, and the application receives the
            // double-click.
            return std::nullopt;
        }
        return std::make_pair(*window, Action::restore);
    }
    return std::make_pair(*window, Action::maximise);
}

} // namespace

namespace TitleBar {

// Built at the first call. hitTitleBar tests the role of each element it climbs through, so a role
// added here also refuses clicks on whatever lies inside such an element.
const QSet<QString>& reject()
{
    static const QSet<QString> roles { AxName::buttonRole, AxName::textFieldRole, AxName::textAreaRole,
        AxName::searchFieldRole, AxName::popUpButtonRole, AxName::menuButtonRole, AxName::checkBoxRole,
        AxName::radioButtonRole, AxName::tabGroupRole, AxName::sliderRole, AxName::linkRole,
        AxName::comboBoxRole, AxName::webAreaRole, AxName::segmentedControlRole, AxName::incrementorRole,
        AxName::disclosureTriangleRole, AxName::colorWellRole, AxName::menuItemRole, AxName::menuBarItemRole,
        AxName::scrollAreaRole, AxName::tableRole, AxName::outlineRole, AxName::listRole, AxName::rowRole,
        AxName::cellRole, AxName::browserRole };
    return roles;
}

bool handle(const InputEvent& event, Snapper& snapper)
{
    // A release is swallowed only when its press was, so the application never sees half of a
    // click.
    if (event.type == InputType::LeftMouseUp) {
        const bool swallow = swallowUp;
        swallowUp = false;
        return swallow;
    }
    if (event.type != InputType::LeftMouseDown) {
        return false;
    }
    // Clears a mark left by a press whose release never arrived; otherwise a later, unrelated
    // release would be swallowed.
    swallowUp = false;
    // The first click of a pair has a count of 1 and passes through, as does a third.
    if (Settings::titleBarAction() == 2 || event.clickCount != 2 || (event.flags & modifierMask)) {
        return false;
    }
    const auto found = hitTitleBar(event.location, snapper);
    if (!found) {
        return false;
    }
    QPointer<Snapper> target(&snapper);
    // The scheduler is known to exist here, since hitTitleBar finds nothing without one. Window
    // and action are copied because found is gone when the job runs.
    platform().scheduler->post([target, window = found->first, action = found->second] {
        if (!target) {
            return;
        }
        switch (action) {
        case Action::maximise:
            target->snap(window, SnapZone::full, false);
            break;
        case Action::restore:
            target->restore(window);
            break;
        case Action::minimise:
            // Asked again because the platform may have been taken down between the click and this
            // job.
            if (hasPlatform() && platform().accessibility) {
                Ax::setMinimized(*platform().accessibility, window, true);
            }
            if (target->bar) {
                target->bar->refreshSoon();
            }
            break;
        }
    });
    swallowUp = true;
    return true;
}

bool handle(const InputEvent& event)
{
    return handle(event, Snapper::shared());
}

} // namespace TitleBar

/*
 * Answers which application is in front and what has the keyboard focus, giving an empty or
 * standard answer when a port is absent. read() goes from the system-wide element to the focused
 * element, its role and, if wanted, its window. All these reads share one time limit kept by
 * Bounded, so a slow application uses up what the later reads would have had.
 */
#include "main/input/focus_probe.h"
#include "platform/port/ax_names.h"

#include "platform/port/accessibility.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

namespace FocusProbe {

std::optional<QString> frontApplication()
{
    if (!hasPlatform() || !platform().workspace) {
        return std::nullopt;
    }
    const AppRef front = platform().workspace->frontmostApplication();
    return front ? front->bundleIdentifier() : std::nullopt;
}

std::optional<QString> fileManagerApplication()
{
    if (!hasPlatform() || !platform().fileManager) {
        return std::nullopt;
    }
    return platform().fileManager->applicationId();
}

PasteKeys frontPasteKeys()
{
    if (!hasPlatform() || !platform().workspace) {
        return PasteKeys::standard;
    }
    const AppRef front = platform().workspace->frontmostApplication();
    return front ? front->pasteKeys() : PasteKeys::standard;
}

namespace {

    // Reads one attribute with what is left of the bound; nothing once it has passed.
    class Bounded {
    public:
        Bounded(Accessibility& ax, Scheduler* clock, double bound)
            : m_ax(ax)
            , m_clock(clock)
            , m_bound(bound)
            , m_start(clock ? clock->now() : 0)
        {
        }
        ~Bounded()
        {
            // What the system-wide element is left with: the bound itself, as the table sets it.
            m_ax.setMessagingTimeout(m_ax.systemWideElement(), m_bound);
        }

        std::optional<AxValue> read(const AxElement& el, const QString& attribute)
        {
            // With a bound of 0.5 and 0.2 already spent, this read gets 0.3. Without a clock
            // nothing is subtracted and each read gets the full bound.
            const double left = m_bound - (m_clock ? m_clock->now() - m_start : 0);
            if (left <= 0) {
                return std::nullopt;
            }
            // Set on the system-wide element, the time-out bounds the call on any element.
            m_ax.setMessagingTimeout(m_ax.systemWideElement(), left);
            AxValue v;
            if (m_ax.copyAttribute(el, attribute, &v) != AxError::Success) {
                return std::nullopt;
            }
            return v;
        }

    private:
        Accessibility& m_ax;
        Scheduler* m_clock;
        double m_bound;
        double m_start;
    };

} // namespace

// Fields are filled in as far as the reads succeed, so a caller must check hasElement and
// hasWindow before relying on the rest.
Focus read(double bound, bool wantWindow)
{
    Focus f;
    if (!hasPlatform() || !platform().accessibility) {
        return f;
    }
    Accessibility& ax = *platform().accessibility;
    Bounded b(ax, platform().scheduler, bound);
    const std::optional<AxValue> focused = b.read(ax.systemWideElement(), AxName::focusedUIElement);
    const std::optional<AxElement> el = focused ? focused->toElement() : std::nullopt;
    if (!el) {
        return f;
    }
    f.hasElement = true;
    if (const std::optional<AxValue> role = b.read(*el, AxName::role)) {
        f.role = role->toText();
    }
    // A text role ends the probe early, sparing two more reads. A role that could not be read does
    // not count as text, so the window is still tried.
    if (!wantWindow || isTextRole(f.role)) {
        return f;
    }
    const std::optional<AxValue> window = b.read(*el, AxName::window);
    const std::optional<AxElement> w = window ? window->toElement() : std::nullopt;
    if (!w) {
        return f;
    }
    f.hasWindow = true;
    const std::optional<AxValue> subrole = b.read(*w, AxName::subrole);
    // A subrole that is missing or came too late becomes an empty string, while hasWindow stays
    // true.
    f.windowSubrole = subrole && subrole->toText() ? *subrole->toText() : QString();
    return f;
}

// An absent role gives false, so a failed read looks the same as focus outside a text field.
bool isTextRole(const std::optional<QString>& role)
{
    static const QStringList text { AxName::textFieldRole, AxName::textAreaRole, AxName::searchFieldRole,
        AxName::comboBoxRole };
    return role && text.contains(*role);
}

} // namespace FocusProbe

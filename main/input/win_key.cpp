/*
 * Tells a lone press of Control from one used in a chord. The press arms m_down, whatever happens
 * before the release may set m_usedWithOtherKey, and the release posts toggleStart only if that is
 * still false, so events must arrive in order.
 */
#include "main/input/win_key.h"

#include "main/core/settings.h"
#include "main/input/key_focus.h"
#include "main/input/key_layout.h"
#include "platform/port/keys.h"
#include "platform/port/scheduler.h"

WinKey::WinKey(Scheduler& scheduler, std::function<void()> toggleStart)
    : m_scheduler(scheduler)
    , m_toggleStart(std::move(toggleStart))
{
}

void WinKey::handle(const InputEvent& event)
{
    if (quint32(event.type) > quint32(InputType::ScrollWheel)
        || !KeyLayouts::windowsLayout(Settings::keyLayout()) || !Settings::winKeyStart()) {
        return;
    }
    switch (event.type) {
    case InputType::KeyDown:
    case InputType::LeftMouseDown:
    case InputType::RightMouseDown:
    case InputType::ScrollWheel:
        if (m_down) {
            m_usedWithOtherKey = true;
        }
        return;
    case InputType::FlagsChanged:
        break;
    default:
        return;
    }
    const quint64 held = event.flags & KeyFlag::modifiers;
    // Control must be the only modifier held: pressed after Shift, it never arms.
    if (held == KeyFlag::control && !m_down
        && (event.keyCode == Key::control || event.keyCode == Key::rightControl)) {
        m_down = true;
        m_usedWithOtherKey = false;
        m_pressedAt = m_scheduler.now();
        return;
    }
    if (!(held & KeyFlag::control)) {
        if (!m_down) {
            return;
        }
        m_down = false;
        if (m_usedWithOtherKey) {
            return;
        }
        // The limit is exclusive: 0.59 s counts as a tap, 0.6 s does not.
        if (m_scheduler.now() - m_pressedAt < tapLimit && m_toggleStart) {
            m_scheduler.post(KeyFocus::bind(m_toggleStart));
        }
        return;
    }
    if (m_down) {
        m_usedWithOtherKey = true;
    }
}

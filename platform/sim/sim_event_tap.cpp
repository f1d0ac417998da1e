/*
 * Plays the user's input through observers and an installed filter and records what came out.
 * deliver() shows pointer events to the observers first, then asks the filter, whose answer
 * decides between passed, changed and swallowed. The post methods add to the same records without
 * going through deliver(), so observers and filter do not see them. Taken chords and buttons share
 * one table, under ids from one counter.
 */
#include "sim_event_tap.h"

#include "sim_scheduler.h"

namespace {

// Bits outside this mask are dropped both on taking and on asking, so modifiers 0x110000 and
// 0x100000 name the same chord.
constexpr quint64 relevantFlags = 0x20000 | 0x40000 | 0x80000 | 0x100000;

std::optional<PointerEvent> pointerEventOf(const InputEvent& e)
{
    PointerEvent p;
    p.location = e.location;
    p.flags = e.flags;
    p.clickCount = e.clickCount;
    switch (e.type) {
    case InputType::LeftMouseDown:
    case InputType::RightMouseDown:
    case InputType::OtherMouseDown:
        p.kind = PointerEvent::Kind::Down;
        break;
    case InputType::LeftMouseUp:
    case InputType::RightMouseUp:
    case InputType::OtherMouseUp:
        p.kind = PointerEvent::Kind::Up;
        break;
    case InputType::MouseMoved:
    case InputType::LeftMouseDragged:
        p.kind = PointerEvent::Kind::Moved;
        // A move has no button: it returns here and leaves p.button at its default.
        return p;
    default:
        return std::nullopt;
    }
    // Left is 0 and right is 1 whatever e.button says; other buttons keep the event's own number.
    p.button = e.type == InputType::LeftMouseDown || e.type == InputType::LeftMouseUp ? 0
        : e.type == InputType::RightMouseDown || e.type == InputType::RightMouseUp    ? 1
                                                                                      : e.button;
    return p;
}

} // namespace

SimEventTap::SimEventTap(SimScheduler& scheduler)
    : m_scheduler(scheduler)
{
}

void SimEventTap::record(Outcome outcome, const InputEvent& event)
{
    m_records.append({ m_scheduler.now(), outcome, event });
}

SimEventTap::Outcome SimEventTap::deliver(const InputEvent& event)
{
    // This comes before the filter, so observers also see presses it goes on to swallow.
    if (auto p = pointerEventOf(event)) {
        // A copy: an observer may remove itself.
        const auto observers = m_pointerObservers;
        for (const auto& [id, handler] : observers) {
            handler(*p);
        }
    }
    if (m_filter && m_pendingDisable) {
        // Cleared before the call, so the note is given once. The enabled check comes after it, so
        // a filter that calls enable() on the note already gets this event.
        m_pendingDisable = false;
        InputEvent note;
        note.type = InputType::TapDisabledByTimeout;
        m_filter(note);
    }
    if (!m_filter || !m_enabled) {
        record(Outcome::Passed, event);
        return Outcome::Passed;
    }
    // Key-ups of other keys than modifiers never reach a tap's filter, as on a Mac.
    if (event.type == InputType::KeyUp) {
        record(Outcome::Passed, event);
        return Outcome::Passed;
    }
    const std::optional<InputEvent> out = m_filter(event);
    if (!out) {
        record(Outcome::Swallowed, event);
        return Outcome::Swallowed;
    }
    // A filter that returns an equal event counts as Passed; the record holds what it returned.
    const Outcome o = *out == event ? Outcome::Passed : Outcome::Changed;
    record(o, *out);
    return o;
}

void SimEventTap::disableBySystem()
{
    m_enabled = false;
    m_pendingDisable = true;
}

bool SimEventTap::install(TapFilter filter)
{
    // An untrusted install leaves an earlier filter in place.
    if (!m_trusted) {
        return false;
    }
    m_filter = std::move(filter);
    m_enabled = true;
    return true;
}

void SimEventTap::remove()
{
    m_filter = nullptr;
    // A filter installed later must not be told of a switch-off that hit this one.
    m_pendingDisable = false;
}

bool SimEventTap::chordTaken(quint16 keyCode, quint64 modifiers) const
{
    for (const auto& [id, t] : m_taken) {
        // Buttons are in the same table, and button 1 must not match key code 1.
        if (!t.button && t.code == keyCode && t.modifiers == (modifiers & relevantFlags)) {
            return true;
        }
    }
    return false;
}

TakenId SimEventTap::takeChord(quint16 keyCode, quint64 modifiers)
{
    // Taking the same chord twice gives two ids: after give() of one, chordTaken() stays true
    // until the other is given back too.
    const TakenId id = m_nextTaken++;
    m_taken[id] = { false, keyCode, modifiers & relevantFlags };
    return id;
}

TakenId SimEventTap::takeButton(int button, quint64 modifiers)
{
    const TakenId id = m_nextTaken++;
    m_taken[id] = { true, button, modifiers & relevantFlags };
    return id;
}

void SimEventTap::give(TakenId id)
{
    m_taken.erase(id);
}

bool SimEventTap::takeKeyboard()
{
    if (m_heldElsewhere) {
        return false;
    }
    m_keyboard = true;
    return true;
}

void SimEventTap::postKey(quint16 keyCode, quint64 flags)
{
    InputEvent down;
    down.type = InputType::KeyDown;
    down.keyCode = keyCode;
    down.flags = flags;
    record(Outcome::Posted, down);
    InputEvent up = down;
    up.type = InputType::KeyUp;
    record(Outcome::Posted, up);
}

void SimEventTap::postKeyEdge(quint16 keyCode, bool down, quint64 flags)
{
    InputEvent event;
    event.type = down ? InputType::KeyDown : InputType::KeyUp;
    event.keyCode = keyCode;
    event.flags = flags;
    record(Outcome::Posted, event);
}

void SimEventTap::postClick(int button, Point at, quint64 flags)
{
    InputEvent down;
    down.type = button == 0 ? InputType::LeftMouseDown
        : button == 1       ? InputType::RightMouseDown
                            : InputType::OtherMouseDown;
    // Buttons other than 0 and 1 share one type, so this number is what tells them apart.
    down.button = button;
    down.location = at;
    down.flags = flags;
    record(Outcome::Posted, down);
    InputEvent up = down;
    up.type = button == 0 ? InputType::LeftMouseUp
        : button == 1     ? InputType::RightMouseUp
                          : InputType::OtherMouseUp;
    record(Outcome::Posted, up);
}

ObserverId SimEventTap::observePointer(std::function<void(const PointerEvent&)> handler)
{
    const ObserverId id = m_nextObserver++;
    m_pointerObservers[id] = std::move(handler);
    return id;
}

void SimEventTap::removePointerObserver(ObserverId id)
{
    m_pointerObservers.erase(id);
}

#pragma once

#include "platform/port/event_tap.h"

#include <QList>
#include <QPair>
#include <QSet>

#include <map>

class SimScheduler;

// The simulated desktop's input: a test acts as the user with deliver(), and reads back what the
// applications received and what the shell posted, each stamped with the virtual clock. Off a Mac
// (setWindowsHabits) the filter's rules still run, as on X11.
class SimEventTap final : public EventTap {
public:
    explicit SimEventTap(SimScheduler& scheduler);

    enum class Outcome { Passed, Swallowed, Changed, Posted };
    struct Record {
        double at = 0;
        Outcome outcome = Outcome::Passed;
        InputEvent event; // what the applications got (the changed event), or what was swallowed
        friend bool operator==(const Record&, const Record&) = default;
    };

    // The user does something. Pointer observers see it, then the filter (when installed and
    // enabled); what the applications get is recorded. The outcome for this event.
    Outcome deliver(const InputEvent& event);
    // The system switches the tap off (a slow filter); the filter is told so on the next event.
    void disableBySystem();
    bool enabled() const { return m_enabled; }

    const QList<Record>& records() const { return m_records; }
    void clearRecords() { m_records.clear(); }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setWindowsHabits(bool on) { m_windowsHabits = on; }
    void setNaturalScrolling(std::optional<bool> on) { m_natural = on; }
    bool chordTaken(quint16 keyCode, quint64 modifiers) const;
    int takenCount() const { return int(m_taken.size()); }
    int pointerObserverCount() const { return int(m_pointerObservers.size()); }

    bool trusted() const override { return m_trusted; }
    bool install(TapFilter filter) override;
    void remove() override;
    bool installed() const override { return bool(m_filter); }
    void enable() override { m_enabled = true; }
    bool filtersEveryEvent() const override { return true; }
    bool appsHaveWindowsHabits() const override { return m_windowsHabits; }
    std::optional<bool> naturalScrolling() const override { return m_natural; }
    TakenId takeChord(quint16 keyCode, quint64 modifiers) override;
    TakenId takeButton(int button, quint64 modifiers) override;
    void give(TakenId id) override;
    bool takeKeyboard() override;
    void giveKeyboard() override { m_keyboard = false; }
    bool keyboardTaken() const override { return m_keyboard; }
    void postKey(quint16 keyCode, quint64 flags) override;
    void postKeyEdge(quint16 keyCode, bool down, quint64 flags) override;
    void postClick(int button, Point at, quint64 flags) override;
    ObserverId observePointer(std::function<void(const PointerEvent&)> handler) override;
    void removePointerObserver(ObserverId id) override;

    // Another program holds the keyboard: takeKeyboard() fails.
    void setKeyboardHeldElsewhere(bool held) { m_heldElsewhere = held; }

    // The windows the shell handed the keyboard to, in order, with the time of the key that did it.
    struct Handover {
        quintptr window = 0;
        quint64 time = 0;
        friend bool operator==(const Handover&, const Handover&) = default;
    };
    void handKeyboardTo(quintptr nativeWindow, quint64 eventTime) override
    {
        m_handovers.append({ nativeWindow, eventTime });
    }
    const QList<Handover>& handovers() const { return m_handovers; }

private:
    void record(Outcome outcome, const InputEvent& event);

    SimScheduler& m_scheduler;
    TapFilter m_filter;
    bool m_enabled = true;
    bool m_pendingDisable = false;
    bool m_trusted = true;
    bool m_windowsHabits = false;
    std::optional<bool> m_natural;
    bool m_keyboard = false;
    bool m_heldElsewhere = false;
    struct Taken {
        bool button = false;
        int code = 0;
        quint64 modifiers = 0;
    };
    std::map<TakenId, Taken> m_taken;
    TakenId m_nextTaken = 1;
    std::map<ObserverId, std::function<void(const PointerEvent&)>> m_pointerObservers;
    ObserverId m_nextObserver = 1;
    QList<Record> m_records;
    QList<Handover> m_handovers;
};

// The system-wide modifier mapping of the simulated desktop: the pairs in effect and every change.
class SimModifierMapping final : public ModifierMapping {
public:
    void set(const QList<ModifierPair>& pairs) override
    {
        m_current = pairs;
        m_history.append(pairs);
    }
    QList<ModifierPair> current() const override { return m_current; }
    const QList<QList<ModifierPair>>& history() const { return m_history; }

private:
    QList<ModifierPair> m_current;
    QList<QList<ModifierPair>> m_history;
};

#pragma once

#include "platform/port/geometry.h"
#include "platform/port/observers.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// What the user does with the keyboard and the pointer, as the shell's logic speaks of it: macOS
// event type numbers, virtual key codes and flag bits (Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000). A backend translates its own events at its edge.
enum class InputType : quint32 {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    // The system switched the tap off (too slow, or by user input); the event carries nothing else.
    TapDisabledByTimeout = 0xFFFFFFFE,
    TapDisabledByUserInput = 0xFFFFFFFF,
};

struct InputEvent {
    InputType type = InputType::KeyDown;
    quint64 flags = 0;
    // Keys: the virtual key code; for flags changed, the modifier key that changed.
    quint16 keyCode = 0;
    bool autorepeat = false;
    // The characters of the key ignoring modifiers; empty when they cannot be read.
    QString characters;
    // Mouse buttons: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    int button = 0;
    // Where the pointer is, Accessibility coordinates.
    Point location;
    // The wheel: vertical line delta, fixed-point delta, point delta; continuous for trackpads and
    // other smooth devices; directionInverted when natural scrolling turned the device's sign.
    qint64 lineDelta = 0;
    double fixedDelta = 0;
    qint64 pointDelta = 0;
    bool continuous = false;
    bool directionInverted = false;
    // Mouse-down and mouse-up: 1 for a single click, 2 for the second press of a double-click...
    int clickCount = 1;
    // When it happened, on the window system's own clock (X server milliseconds); 0 when not known.
    quint64 time = 0;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// What the tap's filter answers: the event to pass on (possibly changed), or nothing to swallow it.
using TapFilter = std::function<std::optional<InputEvent>(const InputEvent&)>;

// A pointer event for those that only watch the mouse (drag snapping, title-bar clicks).
struct PointerEvent {
    enum class Kind { Down, Up, Moved };
    Kind kind = Kind::Moved;
    int button = 0; // as InputEvent::button; 0 for motion
    Point location; // Accessibility coordinates
    quint64 flags = 0;
    int clickCount = 1;
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

using TakenId = quint64;

// The shell's hold on the user's input, as a set of capabilities: observe every key and pointer
// event (and, where the platform lets it, change or swallow it); take a chord or a pointer button
// for the shell alone; take the whole keyboard for a while; post synthetic events.
class EventTap {
public:
    virtual ~EventTap() = default;

    // ---- Observing and filtering ----
    // Whether the shell may watch input at all (the Accessibility permission on a Mac).
    virtual bool trusted() const = 0;
    // Whether trusted() can change while the program runs (a permission granted or withdrawn
    // later); where it cannot, nobody needs to ask again.
    virtual bool trustMayChange() const { return true; }
    // The one filter of the program. Key-up events of other keys than modifiers are not delivered.
    // False when the tap cannot be made (no permission); a second call replaces the first filter.
    virtual bool install(TapFilter filter) = 0;
    virtual void remove() = 0;
    virtual bool installed() const = 0;
    // After the system switched it off.
    virtual void enable() = 0;

    // Whether a verdict of the filter reaches the applications for every event. Where it does not
    // (X11: other clients have the event already), only what the shell took (chords, buttons, the
    // keyboard) is swallowed or changed; the rest was seen, and went on as it was.
    virtual bool filtersEveryEvent() const = 0;
    // Applications here already behave as a Windows user expects (Control+C copies, Home goes to
    // the line's start, the wheel scrolls the Windows way, the side buttons go back and forward,
    // Control+wheel zooms): the rules that teach a Mac those habits pass events unchanged.
    virtual bool appsHaveWindowsHabits() const = 0;
    // The system's own natural-scrolling choice; nothing when it is not known.
    virtual std::optional<bool> naturalScrolling() const = 0;

    // ---- Taking input for the shell alone ----
    // The chord goes to no application; it still reaches the filter. 0 when it cannot be taken.
    virtual TakenId takeChord(quint16 keyCode, quint64 modifiers) = 0;
    virtual TakenId takeButton(int button, quint64 modifiers) = 0;
    virtual void give(TakenId id) = 0;
    // Every key goes to the shell alone until giveKeyboard(); false when another program holds it.
    virtual bool takeKeyboard() = 0;
    // The same, without waiting for the answer: keyboardTaken() tells once it is known. For a
    // caller that goes on the same either way (the switcher's panel is shown whether or not).
    virtual void askForKeyboard() { takeKeyboard(); }
    // What the first takeKeyboard() would otherwise make while the user waits, made now; nothing
    // is taken and nothing is shown.
    virtual void readyToTakeKeyboard() { }
    virtual void giveKeyboard() = 0;
    virtual bool keyboardTaken() const = 0;
    // A window of the shell that a key of the user's opened (a dialog, a panel, a menu) takes the
    // keyboard from the window that had it, as the user's own doing at eventTime, the time of that
    // key (InputEvent::time; a window manager refuses to move the focus on a request it cannot
    // date). What the shell still holds of the keyboard for that key is let go first, so that a
    // menu can take the keyboard itself; a window the window manager looks after is then asked to
    // be focused, once it has it. Where the filter swallows every key itself, nothing is held.
    virtual void handKeyboardTo(quintptr nativeWindow, quint64 eventTime)
    {
        Q_UNUSED(nativeWindow);
        Q_UNUSED(eventTime);
    }

    // ---- Posting ----
    // One key press, down then up, with exactly these flags, as if typed; the filter never sees it.
    virtual void postKey(quint16 keyCode, quint64 flags) = 0;
    // Only a key-down, or only a key-up, of one key, the held modifiers left as they are (a modifier
    // held down across several posted presses).
    virtual void postKeyEdge(quint16 keyCode, bool down, quint64 flags) = 0;
    // A click of a pointer button at a point (Accessibility coordinates).
    virtual void postClick(int button, Point at, quint64 flags) = 0;

    // ---- Watching the pointer ----
    // Every button down and up and every motion, whoever else gets them; on the main thread.
    virtual ObserverId observePointer(std::function<void(const PointerEvent&)> handler) = 0;
    virtual void removePointerObserver(ObserverId id) = 0;
};

// Modifier-key remapping of the whole system, by HID usages: (usage page << 32) | usage.
struct ModifierPair {
    quint64 source = 0;
    quint64 destination = 0;
    friend bool operator==(const ModifierPair&, const ModifierPair&) = default;
};

class ModifierMapping {
public:
    virtual ~ModifierMapping() = default;
    // Replaces the user's mapping by these pairs (none: the keys as the user has them). Returns when
    // it is in effect; failures are not reported.
    virtual void set(const QList<ModifierPair>& pairs) = 0;
    // The pairs in effect now, as the shell set them.
    virtual QList<ModifierPair> current() const = 0;
};

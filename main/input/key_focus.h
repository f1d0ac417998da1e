#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

class EventTap;
class QWidget;

// The keyboard goes where the user looks: a window or menu of the shell that a key opens (the Run
// dialog, Start, the clipboard history, the Task Manager...) takes the keyboard from the window
// behind it at once, dated with the key's time as window managers ask. The key hooks run each
// action of a key within that key's scope (bind); the first window of the shell shown in it (or
// brought forward) is handed the keyboard through the event tap as it shows, before a menu's own
// grab. Main thread only.
namespace KeyFocus {

// While the tap's callback dispatches a key: what is bound meanwhile runs in its scope.
class Dispatch {
public:
    Dispatch(EventTap* tap, quint64 keyTime);
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
};

// The action, to run later within the scope of the key being dispatched now; as it is outside a
// dispatch.
std::function<void()> bind(std::function<void()> action);
// The time of the key whose action runs now, until a window has taken the keyboard for it.
std::optional<quint64> actingKeyTime();
// A window that the acting key brings forward without showing it anew (it was open behind
// another) takes the keyboard all the same; nothing outside a key's action.
void bringForward(QWidget* window);

} // namespace KeyFocus

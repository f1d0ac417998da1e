#pragma once

#include "main/core/window_model.h"
#include "platform/port/geometry.h"

#include <QList>

#include <memory>
#include <optional>

class Accessibility;
class Desktops;
class Scheduler;
class SyntheticKeys;
class Workspace;

// What the shell does to other applications' windows on the user's behalf: the one place that
// decides and performs window actions. Views (task buttons, previews, the switcher, snap assist)
// forward what the user asked for here. None of it waits for an application or reports an error;
// the caller refreshes what it shows afterwards. Main thread only.
class WindowActions {
public:
    // workspace and keys may be null: then no application is activated and no key is sent;
    // desktops may be null: then a window on another desktop is only raised.
    WindowActions(Accessibility& accessibility, Workspace* workspace, Scheduler& scheduler,
        SyntheticKeys* keys, Desktops* desktops = nullptr);

    // The application's, made once with its ports.
    static WindowActions& shared();

    // A left click on one window: a minimised one comes back and to the front, the focused one is
    // minimised, any other comes to the front.
    void toggle(const WinItemRef& item);
    // To the front, as the main window of its application, and the application active.
    void raise(const WinItemRef& item);
    // A window chosen from a list: back from the Dock when minimised, then to the front.
    void pick(const WinItemRef& item);
    // A window chosen in the switcher: its application shown again, back from the Dock, its
    // desktop made the current one when it is on another, then to the front.
    void switchTo(const WinItemRef& item);
    // To the front and its application active, for a window known only by its element.
    void raise(const AxElement& window);
    void minimise(const AxElement& window);
    void unminimise(const AxElement& window);
    // Minimised as the item was seen: back from the Dock, else to the Dock; nothing else moves.
    void toggleMinimised(const WinItemRef& item);
    // Out of full screen as the item was seen, else into it.
    void toggleFullScreen(const WinItemRef& item);
    // Presses each window's close button; windows without one stay.
    void close(const QList<WinItemRef>& items);
    // Asks every process behind the windows to quit, each once: a group may hold several processes
    // of one application (two xterms).
    void quit(const QList<WinItemRef>& items);
    // Moves and sizes the window to frame (Accessibility coordinates), bringing a minimised window
    // back first.
    void moveAndSize(const AxElement& window, const Rect& frame);
    // Whether the window, seen at frame, is still on its way to where moveAndSize sent it a moment
    // ago (now on the scheduler's clock): a window manager moves and sizes a window in steps, and
    // a frame it passes through is not one to fit anything to. Not once it is there (a terminal may
    // stop short by a character cell), nor after placingTime.
    static bool onItsWay(const AxElement& window, const std::optional<Rect>& frame, double now);
    static constexpr double placingTime = 2;
    void resize(const AxElement& window, Size size);
    // Brings app to the front and, once it is there (after delay seconds), types the key chord.
    void sendKey(const AppRef& app, quint16 keyCode, quint64 modifiers, double delay = 0.25);

    // Whether these are the ports it acts through.
    bool uses(Accessibility* accessibility, Workspace* workspace, Scheduler* scheduler, SyntheticKeys* keys,
        Desktops* desktops) const;

private:
    Accessibility& m_ax;
    Workspace* m_workspace;
    Scheduler& m_scheduler;
    SyntheticKeys* m_keys;
    Desktops* m_desktops;
};

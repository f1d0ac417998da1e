#pragma once

#include "main/snap/snap_geometry.h"
#include "platform/port/event_tap.h"

#include <QString>

#include <functional>
#include <optional>

// What the key hooks need of the Alt+Tab switcher. main/app adapts the real switcher to it, so
// that the hooks never include the switcher's own headers.
class SwitcherControl {
public:
    enum class Move { next, back, up, down };
    enum class Act { fullScreen, hide, quit, close, minimize };

    virtual ~SwitcherControl() = default;
    // Read inside the tap's callback.
    virtual bool isOpen() const = 0;
    virtual bool searching() const = 0;
    // Searching, or opened to stay open: releasing Alt does not commit.
    virtual bool sticky() const = 0;
    // The front application is a remote-desktop or virtual-machine viewer that gets Alt+Tab itself.
    virtual bool leftToFrontApp() const = 0;
    // The enabled key slot whose key this is.
    virtual std::optional<int> slotForKey(quint16 keyCode) const = 0;
    // The keys of the enabled slots (taken as chords where the tap cannot swallow what it sees).
    virtual QList<quint16> slotKeys() const = 0;

    // Queued on the main queue by the hooks.
    virtual void step(bool back, int slot, bool stayOpen) = 0;
    virtual void commit() = 0;
    virtual void cancel() = 0;
    virtual void move(Move m) = 0;
    virtual void pick(int tile) = 0;
    virtual void act(Act a) = 0;
    virtual void commitAndSnap(SnapZone zone) = 0;
    virtual void beginSearch() = 0;
    virtual void searchType(const QString& text) = 0;
    virtual void searchBackspace() = 0;
    virtual void searchEscape() = 0;
};

// Where the hooks' actions go: each is optional, a missing one does nothing.
struct InputTargets {
    SwitcherControl* switcher = nullptr;
    // The primary bar's Start menu, opened or closed.
    std::function<void()> toggleStart;
    // Show the desktop or bring it back.
    std::function<void()> toggleDesktop;
    // The clipboard history menu, at the mouse.
    std::function<void()> clipboardMenu;
    // The title-bar double-click: true when it took the left mouse event.
    std::function<bool(const InputEvent&)> titleBar;
    // The shortcut table: (key, Command, Control, Option, Shift, Windows layout) -> taken.
    std::function<bool(quint16, bool, bool, bool, bool, bool)> shortcutTable;
    // File cut and paste: may post a chord; true when it took the key.
    std::function<bool(const InputEvent&)> finderCut;
    // The front application's bundle identifier, for the wheel's zoom.
    std::function<std::optional<QString>()> frontBundleIdentifier;
};

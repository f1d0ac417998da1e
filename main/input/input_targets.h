#pragma once

#include "platform/port/event_tap.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The Alt+Tab switcher's own key handling (made beside the switcher, main/switch/switcher_keys.h),
// asked first for every key-down and modifier change so that the hooks never include the switcher.
class SwitcherKeyFilter {
public:
    // Posts a call on the main queue behind the keys already queued.
    using Post = std::function<void(std::function<void()>)>;

    virtual ~SwitcherKeyFilter() = default;
    // Read inside the tap's callback.
    virtual bool isOpen() const = 0;
    // The keys of the enabled slots (taken as chords where the tap cannot swallow what it sees).
    virtual QList<quint16> slotKeys() const = 0;
    // Decides inside the tap's callback whether the switcher takes the event (true: swallow it);
    // what it does is posted. A modifier change is never taken.
    virtual bool key(const InputEvent& event, bool windowsLayout, const Post& post) = 0;
};

// Where the hooks' actions go: each is optional, a missing one does nothing.
struct InputTargets {
    SwitcherKeyFilter* switcher = nullptr;
    // The primary bar's Start menu, opened or closed.
    std::function<void()> toggleStart;
    // Show the desktop or bring it back.
    std::function<void()> toggleDesktop;
    // The clipboard history menu, at the mouse.
    std::function<void()> clipboardMenu;
    // The title-bar double-click: true when it took the left mouse event.
    std::function<bool(const InputEvent&)> titleBar;
    // The shortcut table: a key-down and whether the Windows laptop layout is set -> taken.
    std::function<bool(const InputEvent&, bool windowsLayout)> shortcutTable;
    // File cut and paste: may post a chord; true when it took the key.
    std::function<bool(const InputEvent&)> fileCut;
    // The front application's bundle identifier, for the wheel's zoom.
    std::function<std::optional<QString>()> frontBundleIdentifier;
};

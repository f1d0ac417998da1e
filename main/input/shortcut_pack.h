#pragma once

#include "main/snap/snap_geometry.h"
#include "platform/port/event_tap.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Where the table's actions go. main/app fills them in with the running shell; a missing one does
// nothing (the key is still taken). Every action runs queued on the main queue, never inside the
// tap's callback.
struct ShortcutTargets {
    std::function<void()> runDialog; // the Run dialog, opened or closed
    std::function<void()> addressBarRefresh; // the file-manager address bar reads its folder again
    std::function<void()> addressBarFocus; // ... and takes the keyboard
    std::function<void()> openHome; // the home folder in the file manager
    std::function<void()> openSettings; // the desktop's settings
    std::function<void()> lock; // the power menu's lock
    std::function<void()> emojiPicker; // none where the desktop has none: Win+"." is not taken
    std::function<void(int)> barButton; // the n-th button (from 1) of the main bar's task row
    std::function<void(SnapZone, bool offerOtherHalf)> snapFocused;
    std::function<void()> minimizeFocused;
    std::function<void()> areaCapture; // an area screenshot the user draws
    std::function<void()> plainPaste;
    std::function<void()> taskManager;
    std::function<void()>
        closeActiveWindow; // through the window manager (where apps do not close on Command+W)
    // Read inside the callback.
    std::function<std::optional<QString>()> frontBundleIdentifier;
    std::function<bool()> shellHasKeyWindow; // one of the shell's own windows has the keyboard
};

// The table of Windows chords: a key-down and its modifiers in; a chord posted, an action queued, or
// the key passed on. Main thread only.
namespace ShortcutPack {
// True while the key-down being dispatched is an autorepeat; set by the key hooks.
inline bool isRepeat = false;
// True: the key-down was taken (and is to be swallowed). windowsLayout: the keyboard layout setting
// is the Windows laptop one.
bool handle(const InputEvent& event, bool windowsLayout);

ShortcutTargets& targets();
const QSet<QString>& browsers();
// The file manager is in front and its file list (not a text field) has the keyboard focus. Asks
// the ports for at most 0.2 s in all; what cannot be read in time counts as missing.
bool inFileManagerList();
static constexpr double fileListBound = 0.2;

// The chords the table acts on, as the settings and the layout have them now: where the tap cannot
// swallow what it only sees, the shell takes these. Rows that only post a translated chord are not
// among them where applications already have the Windows habits.
// Some are the shell's only while a certain program is in front, so that no other program loses
// them: the address bar's keys while the file manager is, the plain-paste chord unless the front
// program pastes with that chord itself (a terminal's Control+Shift+V).
enum class Claim : quint8 { always, whileFileManagerInFront, unlessFrontPastesWithIt };
struct Chord {
    quint16 keyCode;
    quint64 modifiers;
    Claim claim = Claim::always;
    friend bool operator==(const Chord&, const Chord&) = default;
};
QList<Chord> chords(bool windowsLayout);

// 1...9 for the digit keys of the main block.
std::optional<int> digit(quint16 keyCode);
} // namespace ShortcutPack

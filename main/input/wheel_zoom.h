#pragma once

#include "main/input/input_targets.h"
#include "main/input/key_hooks.h"
#include "main/input/shortcut_pack.h"
#include "main/input/win_key.h"
#include "platform/port/event_tap.h"
#include "platform/port/scheduler.h"

#include <QList>

#include <memory>

class Workspace;

// The program's one event tap: routes every key and mouse event to the title-bar handler, the mouse
// fixes, the Win key, the key hooks and the wheel's zoom; installs itself again when the permission
// returns and goes when it is withdrawn. Main thread only.
class WheelZoom {
public:
    // The application's, made once over its tap; inert where there is none.
    static WheelZoom& shared();
    WheelZoom(EventTap* tap, Scheduler& scheduler);
    ~WheelZoom();

    // Where the hooks' actions go; set before install().
    InputTargets& targets() { return m_targets; }

    // Makes the tap; nothing more when it cannot be made (no permission).
    void install();
    bool installed() const;
    // Once: every second, removes the tap when the permission is gone, installs it when it is back;
    // nothing where the permission cannot change.
    void watchPermission();
    void checkPermission();
    // Gives back every chord and the keyboard the shell took and removes the tap: on quit.
    void giveBack();

    // The tap's callback: the event to pass on, or nothing to swallow it.
    std::optional<InputEvent> callback(const InputEvent& event);
    // Control or Command with the wheel: one zoom step per tick.
    std::optional<InputEvent> handle(const InputEvent& wheel);
    // The key, down then up, with Command alone.
    void press(quint16 keyCode);

    static inline const QStringList controlZoomApps { QStringLiteral("com.microsoft.Excel"),
        QStringLiteral("com.microsoft.Word"), QStringLiteral("com.microsoft.Powerpoint") };

    // The chords the shell takes where the tap cannot swallow what it only sees: the switcher's
    // keys, Win+D and Win+V, as the settings and the layout have them now; some of them only while
    // a certain program is in front (claim).
    using Claim = ShortcutPack::Claim;
    struct Chord {
        quint16 keyCode;
        quint64 modifiers;
        Claim claim = Claim::always;
        friend bool operator==(const Chord&, const Chord&) = default;
    };
    QList<Chord> shellChords() const;
    // Takes those that are the shell's now and gives back the others: after a change of the
    // settings, and whenever another program comes to the front (the workspace's notices).
    void retakeChords();
    // What the front program is, as far as the claims ask.
    struct Front {
        bool fileManager = false;
        bool pastesWithControlShiftV = false;
        friend bool operator==(const Front&, const Front&) = default;
    };
    static bool claimedWith(Claim claim, const Front& front);
    // The front program the chords were last taken for; nothing while none are taken.
    std::optional<Front> takenFor() const { return m_front; }

private:
    void syncKeyboard();
    void giveChords();
    Front front() const;
    void watchFront();
    void unwatchFront();

    EventTap* m_tap;
    Scheduler& m_scheduler;
    InputTargets m_targets;
    WinKey m_winKey;
    KeyHooks m_keyHooks;
    std::optional<TimerId> m_permissionWatch;
    QList<std::pair<Chord, TakenId>> m_taken;
    ObserverId m_settingsObserver = 0;
    QList<ObserverId> m_frontObservers;
    Workspace* m_watched = nullptr; // whose notices they are
    std::optional<Front> m_front; // as last taken for
};

#pragma once

#include "main/snap/snap_bars.h"
#include "main/snap/snap_geometry.h"
#include "platform/port/accessibility.h"
#include "platform/port/hot_keys.h"
#include "platform/port/keys.h"
#include "platform/port/observers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QMenu;
class Workspace;
class Screens;
class Scheduler;
struct Platform;

// The ports snapping uses; null where the system has none.
struct SnapPorts {
    Accessibility* accessibility = nullptr;
    Workspace* workspace = nullptr;
    Screens* screens = nullptr;
    HotKeys* hotKeys = nullptr;
    Scheduler* scheduler = nullptr;

    static SnapPorts of(const Platform& platform);
};

// Moves other applications' windows into snap zones: by hot key, on request of the other
// subsystems, and fills the opposite half on request (snap assist). Main thread only.
class Snapper : public QObject {
    Q_OBJECT
public:
    // One per installed platform, with that platform's ports.
    static Snapper& shared();

    explicit Snapper(SnapPorts ports);
    ~Snapper() override;

    // The first bar, handed over by the application after every rebuild of the bars: refreshed
    // after a snap, and the source of the windows snap assist offers.
    QPointer<SnapBars> bar;

    // The live screens; the first always carries a bar, the others with allMonitors.
    QList<SnapScreen> screens() const;
    // The screen a window with this frame belongs to; 0 without a frame.
    int screenIndex(const std::optional<Rect>& of) const;
    // The usable area of a screen (clamped into the list) with the present bar settings;
    // Accessibility coordinates; the zero rectangle when there is no screen.
    Rect usable(int on) const;
    Rect rect(SnapZone zone, int on) const;
    // Accessibility rectangle -> interface rectangle.
    Rect toCocoa(const Rect& r) const;
    std::optional<SnapHit> hit(Point at) const;

    // Moves and sizes the window to r (Accessibility coordinates), bringing a minimised window
    // back first. Every error is ignored.
    void place(const AxElement& el, const Rect& r);
    // The focused window of the frontmost application; nothing when that is this program.
    std::optional<AxElement> focusedWindow() const;
    // Within 8 points of the usable area of its screen, in position and size.
    bool isMaximised(const Rect& frame) const;
    // A frame from before this program maximised the window is remembered.
    bool canRestore(const AxElement& el) const;
    void restore(const AxElement& el);
    // Into the zone of a screen (the window's own when on is left out); full remembers the frame
    // from before, other zones forget it; snap assist after a half snap when offerOtherHalf.
    void snap(const AxElement& el, SnapZone zone, bool offerOtherHalf = true, std::optional<int> on = {});

    // Shows the snap-assist menu: the other windows, to fill zone on a screen.
    void offerWindows(SnapZone zone, int on, const AxElement& excluding);
    // A pick from the snap-assist menu, by the item's position in assistTargets.
    void assistPick(int tag);
    // The snap-assist menu while it shows.
    QMenu* assistMenu() const;
    const QList<AxElement>& assistTargets() const { return m_assistTargets; }

    // Control+Option+Left, Right, Up, Down. Once, at start-up.
    void installHotKeys();
    // Drag snapping, the layout picker and shake are built later; nothing to install yet.
    void installDragMonitor();
    // The action of hot key 1...4.
    void hotKey(int id);

    // Control and Option, as the hot keys are registered.
    static constexpr quint64 hotKeyModifiers = Modifier::control | Modifier::option;

private:
    SnapPorts m_ports;
    struct Remembered {
        AxElement el;
        Rect frame;
    };
    const Remembered* remembered(const AxElement& el, quint32* number) const;
    void remember(quint32 number, const AxElement& el, const Rect& frame);
    void forgetApplication(qint32 pid);

    QList<HotKeyId> m_hotKeys;
    // Frames from before maximising, by window number. The element is kept too: numbers are
    // reused, and a restore must never move a window that took over an old number.
    QHash<quint32, Remembered> m_preMaximise;
    Workspace* m_watchedWorkspace = nullptr;
    ObserverId m_terminationObserver = 0;
    QList<AxElement> m_assistTargets;
    SnapZone m_assistZone = SnapZone::right;
    int m_assistScreen = 0;
    QPointer<QMenu> m_assistMenu;
};

#pragma once

// main/snap: window snapping.
//
// Owns: snap geometry (snap_geometry.h: zones, hits, the usable area; plain functions tested with
// tables), the snapping engine (Snapper, this file: hot keys, drag snapping with its preview and the
// layout picker, shake to minimise the others, restore), snap assist (snap_assist.h), the title-bar
// double-click (title_bar.h), show desktop (desktop_toggle.h) and the full-screen sweep
// (one_desktop.h).
//
// Entry points: Snapper::shared(), snap(), place(), restore(), usable areas, installHotKeys(),
// installWinArrows(), installDragMonitor(); TitleBar::handle for the input hooks. Snapping sees a bar
// only as SnapBars (snap_bars.h: its window list and a refresh), set by main/app after every
// rebuild of the bars (handBarsToSnapping).
//
// Ports: SnapPorts (SnapPorts::of): Accessibility, Workspace, Screens, HotKeys, Scheduler, and
// EventTap for the pointer while dragging. All geometry is in Accessibility coordinates except
// where a function says interface.
//
// Tests: tests/snap (geometry with a report of cases, the snapper, drag snapping, snap assist, the
// title bar, show desktop, the full-screen sweep); tests/x11/x11_snap_drag_test.cpp with real
// windows; bench/ for snap geometry.
//
// Must not include: any folder of main/ but core: bar, input, switch and settings include snap, so
// snap never includes them (tools/include-graph), nor main/app.

#include "main/snap/snap_bars.h"
#include "main/snap/snap_geometry.h"
#include "platform/port/accessibility.h"
#include "platform/port/event_tap.h"
#include "platform/port/hot_keys.h"
#include "platform/port/keys.h"
#include "platform/port/observers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QMenu;
class SnapLayoutPicker;
class SnapPreview;
class WindowActions;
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
    EventTap* eventTap = nullptr; // the pointer, for drag snapping

    static SnapPorts of(const Platform& platform);
};

// Moves other applications' windows into snap zones: by hot key, by dragging them to an edge, a
// corner or the layout picker, and on request of the other subsystems; fills the opposite half on
// request (snap assist); minimises the other windows when one is shaken. Main thread only.
class Snapper : public QObject {
    Q_OBJECT
public:
    // The application's, made once with its ports.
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
    // Still where this program maximised it: at the frame it set, or short of it by less than a
    // size step (a terminal keeps whole character cells and stops up to a cell short).
    bool isMaximisedHere(const AxElement& el, const Rect& frame) const;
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
    // Watches the pointer for drags of other applications' windows. Once, at start-up; stays
    // installed while snapping is off.
    void installDragMonitor();
    // The drag state machine: every pointer event, wherever it goes.
    void handle(const PointerEvent& event);
    // Shows or hides the preview and the picker for where the pointer is now.
    void dragLook();
    // The hit may act now: an outer edge at once, a shared one after a rest.
    bool ready(const SnapHit& h);
    // The pointer has rested on key for restTime; a new key starts the rest and a look after it.
    bool rested(const QString& key);
    // Reversals of the dragged window's left edge x (Accessibility coordinates).
    void checkShake(const AxElement& w, double x);
    // Made on first use from the main screen's usable area; null while that has no size.
    SnapLayoutPicker* layouts();
    // Null until first shown.
    SnapPreview* preview() const { return m_preview.get(); }
    bool dragging() const { return m_dragging; }
    const QList<AxElement>& shakeMinimized() const { return m_shakeMinimized; }

    static constexpr double restTime = 0.4;
    // The action of hot key 1...4.
    void hotKey(int id);
    // Win+Left, Right, Up, Down where the Win key reads as Control (the Windows laptop layout):
    // the hot keys' actions, under the Win-shortcuts setting. Once, at start-up, in that layout.
    void installWinArrows();
    void winArrow(int id);

    // Control and Option, as the hot keys are registered.
    static constexpr quint64 hotKeyModifiers = Modifier::control | Modifier::option;

private:
    void registerArrows(quint64 modifiers, void (Snapper::*action)(int));
    void arrowAction(int id);
    // The window actions over its own ports, made on first use.
    WindowActions& actions();

    SnapPorts m_ports;
    std::unique_ptr<WindowActions> m_actions;
    struct Remembered {
        AxElement el;
        Rect frame;
        Rect set; // the frame this program gave the window when it maximised it
    };
    const Remembered* remembered(const AxElement& el, quint32* number) const;
    void remember(quint32 number, const AxElement& el, const Rect& frame, const Rect& set);
    void forgetApplication(qint32 pid);

    void hidePreview();
    void showPreview(SnapZone zone, int on);
    void released(Point p);
    // A screen whose usable area has room for a window.
    bool hasRoom(int on) const;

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

    // The drag, from the first drag event of a press to its release.
    EventTap* m_tap = nullptr;
    ObserverId m_pointerObserver = 0;
    bool m_leftDown = false;
    Point m_pointer; // interface coordinates, as the last pointer event had it
    std::optional<AxElement> m_dragWindow;
    std::optional<Rect> m_dragStart;
    bool m_dragging = false;
    double m_lastDragLook = -1e9; // scheduler clock
    std::optional<QString> m_restKey;
    double m_restSince = 0;
    struct ShakeX {
        double x;
        double t; // scheduler clock: monotonic, unlike the wall clock
    };
    QList<ShakeX> m_shakeXs;
    bool m_shaken = false;
    QList<AxElement> m_shakeMinimized;
    std::unique_ptr<SnapLayoutPicker> m_layouts;
    std::unique_ptr<SnapPreview> m_preview;
};

#pragma once

#include "main/bar/tasks/task_row.h"
#include "main/bar/tasks/window_scan.h"
#include "main/bar/tray/bar_clock.h"
#include "main/bar/tray/clock_view.h"
#include "main/core/settings.h"
#include "main/snap/snap_bars.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/event_tap.h"
#include "platform/port/geometry.h"
#include "platform/port/screens.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include <functional>
#include <optional>

class BarManager;
class DropView;
class Pins;
class PreviewController;
class QHBoxLayout;
class QLabel;
class QAbstractButton;
class StartController;
struct RenderEntry;
class Tray;

// The bar's window: frameless, above other windows, never taking the keyboard focus from the
// window the user works in. Its content is a DropView.
class BarPanel : public QWidget {
    Q_OBJECT
public:
    explicit BarPanel(const Pins& pins);
    DropView* content() const { return m_content; }

    // The window's frame in interface coordinates; conversion to Qt's happens here.
    Rect frame() const;
    void setFrame(const Rect& r);

private:
    DropView* m_content;
};

// One bar on one screen: Start button, search box and Task View, pinned folders, task buttons,
// tray, clock and show-desktop strip. Built from the settings as they are; the bar manager throws
// bars away and builds new ones when screens change or a setting asks for it, and otherwise has a
// bar take the changed settings where it stands (takeSettings).
class Taskbar : public SnapBars {
    Q_OBJECT
public:
    // manager: the bars this bar reloads pins on and asks for refreshes.
    Taskbar(const ScreenInfo& screen, BarManager& manager);
    ~Taskbar() override;

    // The bar's window frame on screen, in interface coordinates.
    static Rect barRect(const ScreenInfo& screen);
    // The Start logo at a height: the "malvory-logo" resource, or the Start symbol.
    static QImage malvorLogo(double height);

    BarPanel* panel() const { return m_panel.get(); }
    // The screen with this bar's display number, else the first screen.
    ScreenInfo screen() const;
    Rect screenFrame() const { return screen().frame; }
    // The screen's frame in Accessibility coordinates.
    Rect axScreenRect() const;
    // The installed applications, read when the bar was built.
    const QList<InstalledApp>& apps() const { return m_apps; }
    BarManager* manager() const { return m_manager; }

    // Task buttons and not-running pinned applications, in display order.
    TaskRow* tasks() const { return m_tasks; }
    QList<QWidget*> arrangedTasks() const;
    // Pinned-folder buttons and their separator.
    QWidget* pins() const { return m_pins; }
    QList<QWidget*> arrangedPins() const;
    Tray* tray() const { return m_tray; }
    StartController* startCtl() const { return m_startCtl; }
    // Made on first use.
    PreviewController* previews();
    QLabel* clock() const { return m_clock; }
    QAbstractButton* startButton() const { return m_startButton; }
    QWidget* searchBox() const { return m_searchBox; }
    QWidget* taskViewButton() const { return m_taskView; }
    QWidget* showDesktopStrip() const { return m_showDesktop; }

    // Signature of the last rebuild of the task row; empty forces the next render to rebuild.
    QString lastSignature;
    bool autoHidden = false;
    double lastActive = 0; // scheduler seconds

    void pinInPlace();
    void teardown();
    // After a change of settings that asks for less than a new bar: Repaint draws the background in
    // the colours the settings give; Relayout also gives the Start button, search box, Task View
    // and show-desktop strip their looks and sizes again, moves the window to the bar's frame (the
    // window system told when that or its reservation changed), and makes the pins and, on the
    // next render, the task buttons again; Tray also makes a new tray. The windows stay.
    void takeSettings(Settings::Change change);
    void loadApps();

    // Left click on a single window: restore a minimised one, minimise the focused one, otherwise
    // raise it; then a refresh.
    void toggle(const WinItemRef& item);
    void raise(const WinItemRef& item);
    void refreshSoon() override;
    QList<WinItemRef> listWindows() override;

    void render(const QList<WinItemRef>& windows);
    void reloadOwnPins();
    void reloadPins();

    void autoHideTick();
    void keepWindowsAboveBar(const QList<WinItemRef>& items);
    // Shows the clock's text for now; not while the bar is covered.
    void updateClock();
    // Whether a full-screen window hides the whole bar, as the last render saw the windows: then
    // the tray reads no meters and the clock is not drawn until it shows again.
    bool covered() const { return m_covered; }
    // Seconds until the clock's text may change.
    double clockChangesIn() const;
    void showNoPermission();

    void openStart();
    void openTaskView();
    // Whether the Task View button's showing changed.
    bool showTaskViewWhereInstalled();
    // What Task View opens: the window overview, where one is installed.
    static QString taskViewTarget();
    void clockClicked();
    void pinFolder();
    // The pin step of pinFolder() after the picker: what the user chose.
    void pinChosen(const QStringList& paths);

    // How many times render() rebuilt the task row.
    int rebuilds() const;

    // The clock's date formatters, made once per pattern and zone and kept.
    static const DateFormatter& formatter(const QString& pattern, const std::optional<QTimeZone>& zone);

    // Places the views along the bar (after their widths changed).
    void relayout();
    // The widest the task row can be beside the bar's other views.
    double taskRowRoom() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BarLayoutInput layoutInput() const;
    void build(const ScreenInfo& screen);
    // The looks and sizes of the bar's own views as the settings give them.
    void takeLook();
    void remakeTray();
    // The window on the bar's frame, and the window system told when that changed.
    void placeAgain();
    std::function<void()> pinChangeHandler();
    void showPanel();

    BarManager* m_manager;
    quint32 m_displayID = 0;
    std::unique_ptr<BarPanel> m_panel;
    TaskRow* m_tasks = nullptr;
    QWidget* m_pins = nullptr;
    QHBoxLayout* m_pinsLayout = nullptr;
    Tray* m_tray = nullptr;
    StartController* m_startCtl = nullptr;
    PreviewController* m_previews = nullptr;
    ClockView* m_clock = nullptr;
    QAbstractButton* m_startButton = nullptr;
    QWidget* m_searchBox = nullptr;
    QWidget* m_taskView = nullptr;
    QWidget* m_showDesktop = nullptr;
    QWidget* m_leftStack = nullptr;
    QList<InstalledApp> m_apps;
    // The left button, as the pointer watch last saw it: while it is down a window may be being
    // dragged, and shortening it then would read as a resize to the drag.
    EventTap* m_tap = nullptr;
    ObserverId m_pointerObserver = 0;
    // Told when the installed applications change (a first read that arrives after the bar is up,
    // an install).
    AppCatalogue* m_catalogue = nullptr;
    std::optional<ObserverId> m_catalogueObserver;
    // What the window system was last told of the bar.
    struct Told {
        Rect frame;
        bool top = false;
        bool reserve = false;
        friend bool operator==(const Told&, const Told&) = default;
    };
    Told m_told;
    bool m_leftDown = false;
    bool m_keptBack = false; // a keep-above step was left out while the button was down
    bool m_placingLook = false; // a look is due after a window this program placed had its time
    bool m_covered = false;
    void setCovered(const QList<WinItemRef>& windows);
};

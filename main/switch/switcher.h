#pragma once

#include "main/core/window_model.h"
#include "main/snap/snap_geometry.h"
#include "main/switch/other_desktops.h"
#include "main/switch/switch_thumbs.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"
#include "platform/port/screens.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SwitchTile;
class SwitchPanel;
class SwitchPeek;
class QWidget;
class AppCatalogue;
class EventTap;
class Desktops;
class WindowCapture;
class WindowActions;
class FileActions;
struct Platform;

// How many tiles the panel holds and at which size: the largest size step from the chosen one
// down to -1 at which every tile fits the visible frame, and the tiles per row.
struct PanelFit {
    int preset = 0;
    int perRow = 1;
    int rowsFit = 1;
    int cap() const { return perRow * rowsFit; }
};
PanelFit fitPanel(int style, int size, Size visible, int total, bool searching);

// What the switcher needs of the rest of the shell; the ports come from the platform.
struct SwitcherDeps {
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    Screens* screens = nullptr;
    Desktops* desktops = nullptr; // null: a window on another desktop is only raised
    WindowCapture* capture = nullptr; // null: tiles without window images
    Scheduler* scheduler = nullptr;
    AppCatalogue* catalogue = nullptr; // null: no launch candidates, nothing launched
    FileActions* files = nullptr; // null: dropped files are not opened
    EventTap* tap = nullptr; // null: a click elsewhere does not close the switcher
    OtherDesktops* otherDesktops = nullptr;
    SwitchThumbs* thumbs = nullptr;
    std::function<QList<WinItemRef>()> windows; // the bar's window list, first-seen order
    std::function<void()> refreshSoon;
    std::function<QSet<QString>()> filmHide;
    std::function<QList<QString>()> installedApps; // paths the bar knows
    std::function<Point()> mouseLocation; // interface coordinates
    std::function<void(const AxElement&, SnapZone)> snap;
    bool makePanel = true; // false: logic only (the report)
    // The ports of a platform and the given window list; nothing else of the shell.
    static SwitcherDeps fromPorts(Platform& p, std::function<QList<WinItemRef>()> windows);
    // The running shell's: the ports of platform() and the bar manager's window list.
    static SwitcherDeps fromPlatform();
};

// The Alt+Tab window switcher: the most-recently-used stamps, the gathered rows, the panel and
// what keys and the mouse do while it is open. Main thread only.
class Switcher {
public:
    enum class Move { next, back, up, down };
    enum class Act { close, minimize, fullScreen, hide, quit };
    struct Row {
        WinItemRef item;
        quint32 wid = 0;
    };

    static Switcher& shared();
    // Stops acting for good: the panel hides and its pending work is dropped. For a switcher left
    // behind when another takes its place.
    void detach();
    explicit Switcher(SwitcherDeps deps);
    ~Switcher();

    void start();
    static QString report();
    static QString report(Switcher& sw);

    void step(bool back, int slot, bool stayOpen);
    void move(Move m);
    void pick(int n);
    void commit();
    void commitAndSnap(SnapZone zone);
    void act(Act a);
    bool drop(const QStringList& files, int j);
    void beginSearch();
    void searchType(const QString& text);
    void searchBackspace();
    void searchEscape();
    void cancel();
    static bool leftToFrontApp();
    bool leftToFront() const;

    QList<Row> gather();
    static bool matches(const WinItem& item, const QString& query);
    std::optional<ScreenInfo> screenInUse() const;
    void noteFront();

    // State read from outside.
    bool isOpen() const { return m_isOpen; }
    bool searching() const { return m_searching; }
    bool sticky() const { return m_searching || m_stay; }
    bool visible() const { return m_visible; }
    int index() const { return m_index; }
    int tileCount() const { return int(m_items.size() + m_launch.size()); }
    const QList<WinItemRef>& items() const { return m_items; }
    const QList<QString>& launch() const { return m_launch; }
    const QList<quint32>& shown() const { return m_shown; }
    const QString& query() const { return m_query; }
    int perRow() const { return m_perRow; }
    int preset() const { return m_preset; }
    quint64 clock() const { return m_clock; }
    const QHash<quint32, quint64>& used() const { return m_used; }
    const QSet<qint32>& withWindows() const { return m_withWindows; }
    QWidget* panel() const; // the panel window
    QWidget* peekPanel() const; // the full-size peek; null until first shown
    QList<SwitchTile*> tiles() const;

    // For the report and tests: the opening state without opening.
    void setScope(int s) { m_scope = s; }
    void setFrontPid(qint32 pid) { m_frontPid = pid; }
    void setSearch(bool on, const QString& q)
    {
        m_searching = on;
        m_query = q;
    }

private:
    void watchClicks();
    void build();
    void highlight();
    void showPeek();
    void hidePeek();
    void showPanel();
    void afterScan();
    void reselect(const WinItemRef& item);
    void stamp(quint32 wid);
    bool panelNotShownYet();
    QList<QString> noWindowApps() const;
    QList<QString> launchCandidates(const QList<Row>& rows) const;
    QString appName(const QString& path) const;

    SwitcherDeps m_deps;
    std::unique_ptr<SwitchPanel> m_panel;
    std::unique_ptr<SwitchPeek> m_peek;
    std::unique_ptr<OtherDesktops> m_ownDesktops;
    std::unique_ptr<SwitchThumbs> m_ownThumbs;
    std::unique_ptr<WindowActions> m_actions;
    QList<WinItemRef> m_items;
    QList<QString> m_launch;
    int m_idle = 0;
    QSet<qint32> m_withWindows;
    int m_index = 0;
    int m_perRow = 1;
    int m_preset = 0;
    QList<quint32> m_shown;
    int m_token = 0;
    int m_scope = 0;
    qint32 m_frontPid = 0;
    Point m_mouseAtOpen;
    QHash<quint32, quint64> m_used;
    quint64 m_clock = 0;
    bool m_started = false;
    std::optional<TimerId> m_watch; // where the desktop reports no window changes
    ObserverId m_clickWatch = 0;
    QString m_query;
    bool m_searching = false;
    bool m_stay = false;
    bool m_isOpen = false;
    bool m_visible = false;
    std::optional<TimerId> m_showTimer;
    std::optional<TimerId> m_peekTimer;
    QList<ObserverId> m_observers;
    struct Fitted {
        qint64 source = 0;
        QSize box;
        qreal ratio = 1;
        QPixmap image;
    };
    QHash<quint32, Fitted> m_fitted;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_detached = false;
};

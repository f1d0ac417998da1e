#pragma once

// main/switch: the Alt+Tab switcher.
//
// Owns: the window list (SwitcherModel, switcher_model.h), the panel, its tiles and the peek
// (SwitcherPanel, SwitchTile), the controller (Switcher, this file: what keys and the mouse do while
// it is open), its key meanings (SwitcherKeys, switcher_keys.h), its settings (SwitcherPrefs, one
// line per row of the "sw" settings), windows on other desktops (other_desktops.h), thumbnails
// (switch_thumbs.h) and the switcher report (switcher_report.cpp).
//
// Entry points: Switcher::shared(), start(), report(); the key hooks ask SwitcherKeys first, as their
// SwitcherKeyFilter (main/input/input_targets.h), and it calls the switcher through SwitcherInput,
// which Switcher implements.
//
// Ports: SwitcherDeps (switcher_deps.h, SwitcherDeps::of): Workspace, Accessibility, Screens,
// Desktops, WindowCapture, Scheduler, AppCatalogue, FileActions, EventTap; what is not a port (the
// bar's window list, snapping, the film-mode hidden names) main/app sets on the result
// (shellSwitcherDeps, main/app/switcher_deps.cpp).
//
// Tests: tests/switch (list, panel, keys, prefs, other desktops, the report);
// tests/x11/x11_switcher_test.cpp on the test desktop; bench/ for the opening and
// tools/x11/switcher-frame from outside. The first frame's story is in docs/performance.md.
//
// Must not include: main/bar, main/start, main/settings (they reach the switcher) or main/app; it
// includes core, input and snap only.

#include "main/core/window_model.h"
#include "main/snap/snap_geometry.h"
#include "main/switch/other_desktops.h"
#include "main/switch/switch_thumbs.h"
#include "main/switch/switcher_deps.h"
#include "main/switch/switcher_keys.h"
#include "main/switch/switcher_model.h"
#include "main/switch/switcher_panel.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"
#include "platform/port/screens.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SwitchTile;
class QWidget;
class WindowActions;

// The Alt+Tab window switcher: what the keys and the mouse do while it is open, over its window
// list (SwitcherModel) and its panel (SwitcherPanel). Main thread only.
class Switcher final : public SwitcherInput {
public:
    using Row = SwitcherModel::Row;

    static Switcher& shared();
    // Stops acting for good: the panel hides and its pending work is dropped. For a switcher left
    // behind when another takes its place.
    void detach();
    explicit Switcher(SwitcherDeps deps);
    ~Switcher() override;

    void start();
    // What the first opening would otherwise make while the user waits, made at rest: the tiles of
    // the windows open now, laid out and drawn once off screen (their texts' glyphs loaded). Nothing
    // is shown. start() asks for it shortly after the shell has started; once is enough.
    void prepare();
    static QString report(Switcher& sw);

    void step(bool back, int slot, bool stayOpen) override;
    void move(Move m) override;
    void pick(int n) override;
    void commit() override;
    void commitAndSnap(SnapZone zone) override;
    void act(Act a) override;
    bool drop(const QStringList& files, int j);
    void beginSearch() override;
    void searchType(const QString& text) override;
    void searchBackspace() override;
    void searchEscape() override;
    void cancel() override;
    static bool leftToFrontApp();
    bool leftToFront() const override;
    std::optional<int> slotForKey(quint16 keyCode) const override;
    QList<quint16> slotKeys() const override;

    QList<Row> gather() { return m_list.gather(); }
    static bool matches(const WinItem& item, const QString& query)
    {
        return SwitcherModel::matches(item, query);
    }
    std::optional<ScreenInfo> screenInUse() const { return m_list.screenInUse(); }
    void noteFront();

    // State read from outside.
    bool isOpen() const override { return m_isOpen; }
    bool searching() const override { return m_list.searching(); }
    bool sticky() const override { return m_list.searching() || m_stay; }
    bool visible() const { return m_visible; }
    int index() const { return m_index; }
    int tileCount() const { return m_list.tileCount(); }
    const QList<WinItemRef>& items() const { return m_list.items(); }
    const QList<QString>& launch() const { return m_list.launch(); }
    const QList<quint32>& shown() const { return m_list.shown(); }
    const QString& query() const { return m_list.query(); }
    int perRow() const { return m_fit.perRow; }
    int preset() const { return m_fit.preset; }
    quint64 clock() const { return m_list.clock(); }
    const QHash<quint32, quint64>& used() const { return m_list.used(); }
    const QSet<qint32>& withWindows() const { return m_list.withWindows(); }
    const SwitcherDeps& deps() const { return m_deps; }
    QWidget* panel() const; // the panel window
    QWidget* peekPanel() const; // the full-size peek; null until first shown
    QList<SwitchTile*> tiles() const;

    // For the report and tests: the opening state without opening.
    void setScope(Choice::Scope s) { m_list.setScope(s); }
    void setFrontPid(qint32 pid) { m_list.setFrontPid(pid); }
    void setSearch(bool on, const QString& q) { m_list.setSearch(on, q); }

private:
    void watchClicks();
    void build();
    void highlight();
    void showPeek();
    void hidePeek();
    void showPanel();
    void afterScan();
    void reselect(const WinItemRef& item);
    bool panelNotShownYet();
    void wirePanel();

    SwitcherDeps m_deps;
    std::unique_ptr<OtherDesktops> m_ownDesktops;
    std::unique_ptr<SwitchThumbs> m_ownThumbs;
    std::unique_ptr<WindowActions> m_actions;
    SwitcherModel m_list { m_deps };
    std::unique_ptr<SwitcherPanel> m_panel; // null: logic only
    PanelFit m_fit;
    int m_index = 0;
    int m_token = 0;
    Point m_mouseAtOpen;
    bool m_started = false;
    bool m_prepared = false;
    std::optional<TimerId> m_watch; // where the desktop reports no window changes
    ObserverId m_clickWatch = 0;
    bool m_stay = false;
    bool m_isOpen = false;
    bool m_visible = false;
    std::optional<TimerId> m_showTimer;
    std::optional<TimerId> m_peekTimer;
    QList<ObserverId> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_detached = false;
};

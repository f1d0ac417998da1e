#pragma once

// main/start: the Start menu and its tools.
//
// Owns: the Start button (start_button.h) and the Start menu (StartPanel and StartController, this
// file: its panel, the rows for the search text, their context menus, opening what a row stands
// for), the rows and their sources (start_result.h), web search and recent files (web_search.h), the
// calculator, the power menu (power_menu.h), the Run dialog (run_dialog.h), the Task Manager
// (task_manager.h), workspaces (workspaces.h) and the shortcuts sheet.
//
// Entry points: StartController (made by each bar with a StartBar of callbacks, so that Start never
// includes the bar): toggle(), close(), appsChanged(), prepareAfterFirstFrame(); RunDialog,
// TaskManager and PowerMenu through StartTools, which main/app fills (wireStartTools);
// Workspaces::Desk::setShell, set by main/app.
//
// Ports: AppCatalogue, FileSearch, UrlOpener, FileActions, UserFolders, Clipboard, Screens,
// Workspace, Scheduler, ShellWindows (primeKeys), SessionPower and UtilityApps (the power menu),
// ProcessLister and SystemLinks (the Task Manager), SettingsStore. Sets of ports are made with
// RunDialog::Ports::of and TaskManager::Ports::of.
//
// Tests: tests/start (controller, rows, search, calculator, Run dialog, Task Manager, power menu,
// workspaces, paste); tests/x11/start_tools_x11_test.cpp, x11_power_menu_test.cpp,
// x11_power_questions_test.cpp; bench/ for the first opening and a key in the search. How the first
// search was made fast is told in docs/performance.md.
//
// Must not include: main/bar (the bar includes Start) or main/app.

#include "main/start/start_result.h"
#include "platform/port/geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;
class WorkQueue;

// The Start menu's window: a frameless pop-up above other windows that takes the keyboard while
// it is open (for its search field) and closes at a click anywhere outside it (the bare desktop
// included), but not when one of its own menus opens.
class StartPanel : public QWidget {
    Q_OBJECT
public:
    StartPanel();
    ~StartPanel() override;
    QLineEdit* searchField() const { return m_search; }
    QListWidget* table() const { return m_table; }
    QPushButton* pinButton() const { return m_pin; }
    QPushButton* powerButton() const { return m_power; }

Q_SIGNALS:
    // However it was hidden: the controller's close steps follow.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* m_search;
    QListWidget* m_table;
    QPushButton* m_pin;
    QPushButton* m_power;
    quint64 m_themeObserver = 0;

    void setSymbols();
};

// What the Start menu needs of its bar, as callbacks, so that Start never includes the bar. Each may
// be empty: the Start menu then does without (no frames: the panel stands on the first screen).
struct StartBar {
    std::function<Rect()> screenFrame; // the bar's screen, interface coordinates
    std::function<Rect()> barFrame; // the bar's window, interface coordinates
    std::function<QList<InstalledApp>()> apps; // installed applications, as the bar read them
    std::function<void()> pinFolder; // the bar's pinFolder()
    std::function<void()> reloadPins; // after a pin or unpin: every bar shows the pins again
    std::function<QStringList()> pins; // the taskbar's pinned paths
    std::function<void(const QString&)> togglePin; // pin a path to the taskbar, or unpin it
};

// The Start menu of one bar: its panel, the rows for the search text, the keys of the search field,
// the rows' context menus, and opening what a row stands for. The panel is built hidden.
class StartController : public QObject {
    Q_OBJECT
public:
    // owner: the bar's object, which outlives the controller.
    explicit StartController(QObject* owner = nullptr, StartBar bar = {});
    ~StartController() override;

    StartPanel* panel() const { return m_panel.get(); }
    QLineEdit* search() const;
    QListWidget* table() const;
    const StartBar& bar() const { return m_bar; }
    const QList<StartResult>& results() const { return m_results; }

    // Open or close. A click that itself closed the panel (less than 0.3 s ago) does not reopen it.
    void toggle();
    // Stops the file search, hides the panel and notes when.
    void close();
    // When the panel was last closed (scheduler seconds).
    double lastClosed = -std::numeric_limits<double>::infinity();

    // The rows for the present search text; files follow from a search in the background.
    void update();
    // The bar's installed applications changed: an open menu shows the new list at once (a menu
    // opened before the catalogue was first read fills in).
    void appsChanged();
    void selectFirst();
    // One row down (+1) or up (-1), over headers; nothing past either end.
    void move(int step);
    void open(int row);
    // Tells the user that nothing could open what a row names (the row's text); a message box
    // unless replaced.
    std::function<void(const QString& what)> cannotOpen;
    // The selected row, -1 for none.
    int selectedRow() const;
    // Whether a file search is waiting for its answer.
    bool searching() const { return m_searching; }

    // Once window (the bar) has drawn its first frame, prepares in short steps on the main queue what
    // the first search would otherwise load while the user waits for its rows: the fonts and glyphs
    // of the search field, the headers and the rows, drawn once off-screen. Nothing is shown,
    // focused or typed, and the panel's rows stay as they are.
    void prepareAfterFirstFrame(QWidget* window);
    // All of the steps at once; later calls do nothing.
    void prepare();
    bool prepared() const { return m_preparedSteps == kPrepareSteps; }

    // The search field's keys (Down, Up, Return, Escape); true when handled.
    bool handleKey(int qtKey);

    enum class RowAction { togglePin, toggleStartPin, reveal };
    struct RowMenuItem {
        QString title;
        RowAction action;
        friend bool operator==(const RowMenuItem&, const RowMenuItem&) = default;
    };
    // The context menu of a row: empty for rows without a file.
    QList<RowMenuItem> rowMenu(int row) const;
    void act(RowAction action, const QString& path);

    static double rowHeight(const StartResult& result);

    // Where the panel opens for a bar window: 8 points in from the screen's left edge, its bottom 6
    // points above the bar (its top 6 below a bar at the top). Interface coordinates. On a screen too
    // small for it (a monitor at a high ratio has few logical points) it is as large as the screen
    // leaves it, 6 points from the far edge and 8 from the right.
    static Rect placement(const Rect& screenFrame, const Rect& barFrame, bool barTop, const Size& panelSize);
    static constexpr double reopenGuard = 0.3;
    static inline const Size panelSize { 440, 560 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList pinned() const;
    StartSources sources(bool emptyText);
    void recentFound(const QStringList& found);
    void startFileSearch(const QString& text);
    void filesFound(quint64 generation, const QStringList& paths);
    void dropQuery();
    void closed();
    // Rebuilds the table's rows from the row at from on (the rows before it stay).
    void reload(qsizetype from = 0);
    void select(int row);
    void showRowMenu(const QPoint& at);
    void powerClicked();
    // One step of prepare(): 0 the rows of a sample search drawn, 1 to 4 the glyphs of the search
    // field's, the headers', the titles' and the subtitles' fonts.
    void prepareStep(int step);
    // Once the open panel has drawn: the input method readied before the first key is typed.
    void primeKeys();

    static constexpr int kPrepareSteps = 5;
    StartBar m_bar;
    std::unique_ptr<StartPanel> m_panel;
    QList<StartResult> m_results;
    bool m_searching = false;
    quint64 m_generation = 0;
    std::shared_ptr<WorkQueue> m_files;
    // Recent files that came after the menu was built, for the rebuild they cause.
    std::optional<QStringList> m_freshRecent;
    QPointer<QWidget> m_firstFrameOf;
    int m_preparedSteps = 0;
    bool m_keysPrimed = false;
};

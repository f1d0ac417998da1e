#pragma once

// main/settings: the settings window and what it drives.
//
// Owns: SettingsWindow (this file: the tabbed window, built on its first showing and kept), its pages
// built once from tables of items (SettingsPages, SettingsBox in settings_box.h: each check box names
// its setting by Settings::Id), what other controls write (SettingsEdits, plain functions tested
// without widgets), rows (settings_rows.h), the "Alt + Tab" page (SwitcherPane, with its key slots
// and application lists, switcher_pane.h), backup and restore (SettingsBackup: read through the
// bounded reader of regular files, written atomically, a failure shown with its reason and nothing
// changed), film mode (film_mode.h, film_commands.h) and updates (updates.h).
//
// Entry points: SettingsWindow::shared(), show(tab), drop(), fitCheck(); Shell (search engines,
// weather refresh, file-manager set-up), filled by main/app (entry.cpp); Dialogs, replaced in tests.
// Every change posts Settings::changed naming the setting changed; the bars do what a change of it
// asks (Settings::Change).
//
// Ports: SettingsStore, Workspace, AppCatalogue, AppInfo, UtilityApps, UrlOpener, FileManager,
// EventTap and keys.h (recording a chord), UpdateFramework (updater.h), DistributedNotifications
// (film-mode commands), atomic_file.h, Scheduler.
//
// Tests: tests/settings (the window, updates, the updater, film mode); tests/core/settings_test.cpp
// for the settings themselves; tests/x11/x11_settings_window_test.cpp on the test desktop.
//
// Must not include: main/bar or main/start (they include settings) or main/app; it includes core,
// input, snap and switch.

#include "main/settings/settings_box.h"

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ColourWell;
class QCheckBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

// The fit check's line for one page: "<label> needs <h> of <H> ok|TOO TALL <wide>", <wide> being
// "TOO WIDE <w> of <W>" when the page is more than 16 points wider than the content, else empty
// (the line then ends in a space). fails tells whether the page does not fit.
QString fitLine(const QString& label, double width, double height, double contentWidth, double contentHeight,
    bool* fails);

// The tabbed settings window: built on its first showing and kept; a restore drops it so that the
// next showing builds it from the restored values.
class SettingsWindow : public QObject {
public:
    static SettingsWindow& shared();
    SettingsWindow();
    ~SettingsWindow() override;

    // What the window needs of subsystems above it, handed over by the application.
    struct Shell {
        std::function<QStringList()> searchEngineNames;
        std::function<void()> refreshWeather;
        std::function<void()> setUpFileManager;
    };
    Shell shell;

    // The dialogs, replaceable in tests: a path to save to or to open (nothing when cancelled), and a
    // problem shown to the user.
    struct Dialogs {
        std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)> savePath;
        std::function<std::optional<QString>(QWidget* parent)> openPath;
        std::function<void(QWidget* parent, const QString& title, const QString& detail)> problem;
    };
    Dialogs dialogs;

    // Whether every page fits the window; prints one line per page to standard output.
    bool fitCheck();
    // The lines fitCheck() prints, and its result.
    QStringList fitLines(bool* fits);
    // Shows the window, centred and in front, on the page with that English name.
    void show(const std::optional<QString>& tab = std::nullopt);

    // Closes the window and forgets it: the next showing builds it from the stored values.
    void drop();

    void backupSettings();
    void restoreSettings();
    void openKeyboardSettings();
    // "settings" (the desktop's settings tool), "wm-settings", "mouse-settings", "keyboard-settings",
    // "power-settings" (the tool for that job, where this computer has one), "files" (the file
    // manager, in Home) or "files-settings" (the file manager, for its preferences).
    void openSetup(const QString& target);

    // The window once built, else null.
    QWidget* window() const { return m_window.get(); }
    QTabWidget* tabView() const { return m_tabs; }
    // Builds the window when it is not built; for the fit check and for tests. Every page's view is
    // a child of the tab view; an extra page (a test's) goes last.
    void build();
    std::function<QWidget*()> extraPage;

    // The colour wells' choices, as the colour dialogs deliver them.
    void pickBarColour(const QColor& colour);
    void pickFileManagerColour(const QColor& colour);

private:
    // Sizes the window to the main screen's work area, at most the design's size; the area, if any.
    std::optional<QRect> fitToScreen();
    QMargins frameEdges() const;
    QWidget* buildPage(const QList<PageItem>& items, int spacing);
    QWidget* control(const PageItem& item);
    QWidget* setupPage();
    void untickSmallBar();
    void problem(const QString& title, const QString& detail);

    std::unique_ptr<QWidget> m_window;
    QTabWidget* m_tabs = nullptr;
    QPointer<ColourWell> m_colourWell;
    QPointer<ColourWell> m_finderWell;
    QPointer<QSlider> m_strength;
};

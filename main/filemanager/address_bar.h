#pragma once

// main/filemanager: the file-manager address bar and the file manager's set-up.
//
// Owns: AddressBar (this file: the folder of the front file-manager window as a path field and
// crumbs, going to a folder, up, search, new file or folder, copy and "Paste and Go"), its widgets
// (address_panel.h behind the AddressView interface, address_view.h), the paths and places
// (address_paths.h), where the bar stands (address_placement.h), the address bar report
// (address_report.cpp), and FileManagerSetup (file_manager_setup.h: the file manager's
// preferences set and put back, step by step as its settings service answers).
//
// Entry points: AddressBar::shared(), start(), report(), focus(), refresh() (the shortcut table's
// F5, Alt+D and Ctrl+L, wired by main/app), goTo(); FileManagerSetup for the settings window's
// set-up button (through SettingsWindow::Shell).
//
// Ports: AddressBar::Ports (Ports::of): FileManager (null: the bar never shows), Workspace, Screens,
// Accessibility, Scheduler, SettingsStore, DistributedNotifications, SyntheticKeys, FileActions,
// Clipboard, UserFolders. The folder question runs on a serial queue of the scheduler.
//
// Tests: tests/filemanager (address bar, paths, set-up); tests/x11/x11_file_manager_test.cpp and
// address_paste_x11_test.cpp against Thunar on the test desktop.
//
// Must not include: any folder of main/ but core (only main/app includes this folder), nor
// main/app.

#include "main/core/text_paste.h"
#include "main/filemanager/address_paths.h"
#include "main/filemanager/address_view.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Accessibility;
class SettingsStore;
class DistributedNotifications;
class FileActions;
class FileManager;
class Clipboard;
struct Platform;
class Screens;
class SyntheticKeys;
class UserFolders;
class Workspace;

// The file manager's address bar: while the file manager is in front and the setting
// addressBar is on, a bar with the front window's folder as breadcrumbs, up and places
// buttons on its left, search and New on its right; a click turns it into a path field. It stands
// in the global menu bar where the desktop has one, else over the front window's title bar. Main
// thread only; the folder question runs on the serial queue "malvory.addressbar.finder".
class AddressBar {
public:
    struct Ports {
        Workspace* workspace = nullptr;
        Screens* screens = nullptr;
        Accessibility* accessibility = nullptr;
        Scheduler* scheduler = nullptr;
        FileManager* fileManager = nullptr; // null: the bar never shows
        SettingsStore* defaults = nullptr;
        DistributedNotifications* notifications = nullptr; // null: no test hook
        SyntheticKeys* keys = nullptr; // null: search only brings the file manager forward
        FileActions* fileActions = nullptr; // null: no fallback when the file manager cannot be asked
        Clipboard* clipboard = nullptr; // null: "Paste and Go" stays off
        UserFolders* userFolders = nullptr; // null: the places are the home folder's Desktop, Documents, ...
        // Every port the bar uses, from a backend.
        static Ports of(const Platform& platform);
    };
    using ViewFactory = std::function<std::unique_ptr<AddressView>(AddressBar&)>;

    AddressBar(Ports ports, ViewFactory makeView);
    ~AddressBar();
    AddressBar(const AddressBar&) = delete;
    AddressBar& operator=(const AddressBar&) = delete;

    // The application's, with its widget; made once with its ports.
    static AddressBar& shared();

    // Starts tracking: on every application activation and every 0.5 s, and once now. The test hook
    // "malvory.addressbar" is observed when "addressBarTestHook" is true now, and only notifications
    // this process posted are obeyed.
    void start();
    // The diagnostic text behind "--addressbar-report", over the installed platform.
    static QString report();

    // --- What the user does (views forward here)
    void focus();
    void endEdit();
    // Enter in the path field: goes there (true), or beeps and stays (false).
    bool fieldEnter(const QString& text);
    void fieldEscape();
    // Tab in the path field: the completed text, or none after a beep.
    std::optional<QString> fieldTab(const QString& text);
    void goTo(const QString& path);
    void goUp();
    void crumbClicked(int index);
    void refresh();
    void search();
    void makeNew(AddressPaths::NewKind kind);
    void copyAddress();
    void pasteAndGo(const std::optional<QString>& pasted);
    // The offer of a window whose title names its folder only: the file manager's set-up, which puts
    // the path in its titles (keeping a backup of the user's settings).
    void setUpFullPaths();
    // Whether that offer is made (false once the set-up has run), and running the set-up; the
    // shared FileManagerSetup's unless replaced.
    std::function<bool()> fullPathsOffered;
    std::function<void()> runFullPathsSetUp;
    // The clipboard's text for "Paste and Go", handed to done once its owner has answered: none when
    // it holds no text, more than a path could be, or when the owner does not answer in time.
    // Never waits for the owner.
    void readPasted(std::function<void(std::optional<QString>)> done) const;
    static constexpr qint64 pastedTextLimit = TextPaste::textLimit;
    // The clipboard the path field pastes from (null: none).
    Clipboard* clipboard() const { return m_ports.clipboard; }
    struct Place {
        QString title;
        QString path;
        bool separatorBefore = false;
    };
    // The places menu: volumes with free space, home and its usual folders, applications.
    QList<Place> places() const;
    // The test hook's command, as "malvory.addressbar" carries it.
    void obey(const std::optional<QString>& command);

    // --- State, for the views and tests
    const std::optional<QString>& folder() const { return m_folder; }
    bool editing() const { return m_editing; }
    bool asking() const { return m_asking; }
    AddressView* view() const { return m_view.get(); }
    // The base of typed paths: the folder, else home.
    QString base() const;
    // The height of the first screen, for the view's conversion of interface coordinates.
    double mainHeight() const;
    // Why the last folder question failed.
    static QString lastError();
    static void setLastError(const QString& reason); // "unknown" for an empty reason
    // One tracking step (the timer's and the activation observer's). The timer runs only while
    // the file manager is in front (or the bar is being edited): its activation starts it again.
    void tick();

private:
    void hide();
    void setTicking(bool on);
    std::optional<Rect> placement(bool* untouched);
    void refreshFolder(const std::optional<QString>& title);
    double statusItemsStart(const Rect& screenFrame);
    void beep();

    Ports m_ports;
    ViewFactory m_makeView;
    std::unique_ptr<AddressView> m_view;
    std::optional<QString> m_shown;
    QList<QString> m_crumbPaths;
    bool m_editing = false;
    std::optional<std::pair<double, double>> m_statusEdge; // (at, x)
    bool m_asking = false;
    std::optional<QString> m_askedTitle;
    bool m_askedNameOnly = false;
    double m_askedAt = -1e9;
    std::optional<QString> m_folder;
    bool m_started = false;
    TimerId m_timer = 0;
    QList<ObserverId> m_workspaceObservers;
    std::optional<ObserverId> m_hookObserver;
    std::shared_ptr<WorkQueue> m_askQueue;
    std::shared_ptr<AddressBar*> m_self; // blocks hold it weakly
};

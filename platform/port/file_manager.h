#pragma once

#include "geometry.h"
#include "platform/plist/plist.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The front window of the file manager, as the shell places its address bar over it.
struct FileManagerWindow {
    QString title; // empty when it has none
    Rect frame; // Accessibility coordinates, the window's decorations included
    double titleBarHeight = 0; // the decorations' top strip; 0 when the window has none
};

// A desktop with one menu bar for the front application: where the file manager's menus end, and
// what else stands in that bar. All x and y are Accessibility coordinates.
struct GlobalMenuBar {
    double menusEnd = 0;
    // Where the screen's notch begins (the top-left area beside it ends), when it has one.
    std::optional<double> notchStart;
    // The windows of the status-item layer now on screen.
    struct StatusItem {
        double x = 0;
        double y = 0;
        double width = 0;
    };
    QList<StatusItem> statusItems;
};

// One preference of the file manager that the set-up writes: the file manager's own name for it
// and the value wanted. domain is "global" for a preference of the whole session, else the file
// manager's own.
struct FileManagerPreference {
    QString domain;
    QString key;
    plist::Value value;
};

// Where a preference lives: domain is "global" for a preference of the whole session, else the
// file manager's own.
struct PreferenceKey {
    QString domain;
    QString key;
};

// A preference as read. A question that failed (no answer in time, an error, an answer of a kind
// the shell cannot keep) is unknown, never "unset": a backup of it would remove a real value.
struct PreferenceRead {
    enum class State { value, unset, unknown };
    State state = State::unknown;
    std::optional<plist::Value> value; // with State::value
    static PreferenceRead of(std::optional<plist::Value> v)
    {
        return v ? PreferenceRead { State::value, std::move(v) } : PreferenceRead { State::unset, {} };
    }
};

// A preference to write; no value removes it.
struct PreferenceChange {
    QString domain;
    QString key;
    std::optional<plist::Value> value;
};

// What the shell asks of the file manager: its front window and folder, going places, showing new
// items, and its own preferences. Paths are absolute and reach the file manager as data.
class FileManager {
public:
    virtual ~FileManager() = default;

    // The file manager's application as the Workspace port names it (its bundle identifier).
    virtual QString applicationId() const = 0;
    // The display name of the root folder (the disk), shown as the first breadcrumb outside home.
    virtual QString rootName() const = 0;

    // Main thread. The focused (else main) window of the file manager; none without one.
    virtual std::optional<FileManagerWindow> frontWindow() = 0;
    // Main thread. None on a desktop without a global menu bar, or when its menus cannot be read.
    virtual std::optional<GlobalMenuBar> globalMenuBar() = 0;

    // Any thread, waits for the answer (a couple of seconds at most). The folder the front window
    // shows, without a trailing "/" (except "/" itself); the empty text when the file manager has no
    // window or the window shows no folder; none when it did not answer, and *error says why.
    virtual std::optional<QString> frontFolder(QString* error) = 0;
    // Whether a window of this title names its folder by the folder's name alone, so that any
    // folder found from it may be another one of the same name.
    virtual bool titleNamesFolderOnly(const QString& title) const
    {
        Q_UNUSED(title);
        return false;
    }

    // None of these waits for the file manager. False when the request could not be sent.
    // The front window shows path (a new window when there is none), and comes to the front.
    virtual bool showFolder(const QString& path) = 0;
    // The window showing folder reads it again.
    virtual bool update(const QString& folder) = 0;
    // folder is read again and item, in it, selected.
    virtual bool showNewItem(const QString& folder, const QString& item) = 0;
    // The file manager comes to the front.
    virtual bool activate() = 0;

    // The set-up: the preferences wanted, in order, in the file manager's own names and values.
    virtual QList<FileManagerPreference> wantedPreferences() = 0;
    // Main thread. None of these waits for the file manager: done runs later on the main thread (or
    // at once, inside the call, where the answer is at hand), exactly once, unless the port has gone.
    // The present values of these preferences, one answer each, in the same order.
    virtual void readPreferences(
        const QList<PreferenceKey>& keys, std::function<void(QList<PreferenceRead>)> done)
        = 0;
    // Writes in order (no value removes the preference); done(true) when every write was taken.
    virtual void writePreferences(const QList<PreferenceChange>& changes, std::function<void(bool)> done) = 0;
    // Written preferences reach where the file manager reads them.
    virtual void syncPreferences() = 0;
    // Ends the running file manager so that it comes back with the preferences written; done runs
    // once it has gone, or could not be asked to, or did not go within a few seconds.
    virtual void quitForRestart(std::function<void()> done) = 0;
};

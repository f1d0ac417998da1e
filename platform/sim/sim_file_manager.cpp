/*
 * Plays a file manager as an application of the shared SimWorld, which holds its windows, while
 * this class keeps the folder each window shows, keyed by window number. Folder questions find the
 * focused window in the world and look its number up in that map; 0 stands for no window.
 * Preferences live in a separate map that outlasts a restart, whereas the process id and folders
 * do not. The mutex is not recursive, so methods that lock it are called only after it has been
 * released, and callbacks also run unlocked.
 */
#include "sim_file_manager.h"
#include "platform/port/ax_names.h"

#include "sim_world.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Joins both parts into one map key, such as "finder|ShowPathbar". Reads and writes must all build
// the key here to meet on the same entry.
QString prefKey(const QString& domain, const QString& key)
{
    return domain + QLatin1Char('|') + key;
}

// The root is a special case because it has no last name to show. "/tmp/docs" gives "docs", but a
// path with a trailing slash would give an empty title.
QString titleFor(const QString& folder)
{
    return folder == QLatin1String("/") ? QStringLiteral("Macintosh HD") : QFileInfo(folder).fileName();
}
} // namespace

SimFileManager::SimFileManager(std::shared_ptr<SimWorld> world)
    : m_world(std::move(world))
{
    GlobalMenuBar bar;
    bar.menusEnd = 300;
    bar.statusItems = { { 1100, 0, 30 } };
    m_menuBar = bar;
}

// Returns the running process id when there is one. A new application is added only if none was
// started, the world no longer knows it or it has terminated, so repeated calls are harmless. It
// locks the mutex itself.
qint32 SimFileManager::launch()
{
    std::lock_guard lock(m_mutex);
    if (m_pid == 0 || !m_world->runningApp(m_pid) || m_world->runningApp(m_pid)->isTerminated()) {
        m_pid = m_world->addApp({ .name = QStringLiteral("Thunar File Manager"),
            .bundleIdentifier = applicationId(),
            .bundlePath = QStringLiteral("/usr/share/applications/thunar.desktop") });
    }
    return m_pid;
}

bool SimFileManager::titleNamesFolderOnly(const QString& title) const
{
    std::lock_guard lock(m_mutex);
    return m_nameOnlyTitles && !title.isEmpty();
}

void SimFileManager::setTitlesNameFolderOnly(bool nameOnly)
{
    std::lock_guard lock(m_mutex);
    m_nameOnlyTitles = nameOnly;
}

qint32 SimFileManager::pid() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

// Starts the file manager if needed, before taking the lock that launch() also takes.
quint32 SimFileManager::openWindow(const QString& folder)
{
    const qint32 pid = launch();
    // The count of existing windows staggers the new one: the first opens at (120, 80), and with
    // two already there the third opens at (160, 120).
    const int n = m_world->windowsOf(pid).size();
    const quint32 wid = m_world->addWindow(
        pid, { .title = titleFor(folder), .frame = Rect(120 + 20 * n, 80 + 20 * n, 900, 560) });
    {
        std::lock_guard lock(m_mutex);
        m_folders.insert(wid, folder);
    }
    m_world->setFrontmost(pid);
    return wid;
}

QString SimFileManager::folderOf(quint32 wid) const
{
    std::lock_guard lock(m_mutex);
    return m_folders.value(wid);
}

// Stores an empty name rather than a folder, so the window stays in front but frontFolder()
// answers with an empty string.
void SimFileManager::showNoFolder(quint32 wid)
{
    std::lock_guard lock(m_mutex);
    m_folders.insert(wid, QString());
}

// An empty reason still refuses, since only an absent one turns refusals off.
void SimFileManager::setRefusal(std::optional<QString> reason)
{
    std::lock_guard lock(m_mutex);
    m_refusal = std::move(reason);
}

void SimFileManager::setGlobalMenuBar(std::optional<GlobalMenuBar> bar)
{
    m_menuBar = std::move(bar);
}

// The caller must hold the mutex, because this reads m_pid without locking. It returns the focused
// window of this application, or 0 when it is not running or none of its windows has focus.
quint32 SimFileManager::frontWindowNumber() const
{
    if (m_pid == 0) {
        return 0;
    }
    for (quint32 wid : m_world->windowsOf(m_pid)) {
        const auto w = m_world->window(wid);
        if (w && w->focused) {
            return wid;
        }
    }
    return 0;
}

std::optional<FileManagerWindow> SimFileManager::frontWindow()
{
    std::lock_guard lock(m_mutex);
    const auto w = m_world->window(frontWindowNumber());
    if (!w || !w->frame) {
        return std::nullopt;
    }
    return FileManagerWindow { w->title, *w->frame, 28 };
}

std::optional<GlobalMenuBar> SimFileManager::globalMenuBar()
{
    return m_menuBar;
}

// There are three outcomes: no value when refused, an empty string when no window is in front or
// it shows no folder, and otherwise the path. The error text is written only on a refusal.
std::optional<QString> SimFileManager::frontFolder(QString* error)
{
    std::lock_guard lock(m_mutex);
    // Counted before the refusal check, so refused questions are included.
    ++m_questions;
    if (m_refusal) {
        if (error) {
            *error = *m_refusal;
        }
        return std::nullopt;
    }
    const quint32 wid = frontWindowNumber();
    return wid ? m_folders.value(wid) : QString();
}

// Turns the focused window to the folder, or opens a new window when none has focus. A path that
// is not a real directory is rejected before the request is recorded.
bool SimFileManager::showFolder(const QString& path)
{
    if (!QFileInfo(path).isDir()) {
        return false;
    }
    quint32 wid;
    {
        std::lock_guard lock(m_mutex);
        m_requests << QStringLiteral("show ") + path;
        wid = frontWindowNumber();
    }
    if (!wid) {
        openWindow(path);
        return true;
    }
    {
        std::lock_guard lock(m_mutex);
        m_folders.insert(wid, path);
    }
    // The world holds the title separately from the folder map, so it has to be changed too.
    m_world->setAttribute(wid, AxName::title, AxValue::text(titleFor(path)));
    m_world->setFrontmost(m_pid);
    return true;
}

// The request is recorded even when the file manager is not running; the result tells whether it
// is.
bool SimFileManager::update(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_requests << QStringLiteral("update ") + folder;
    return m_pid != 0;
}

bool SimFileManager::showNewItem(const QString& folder, const QString& item)
{
    std::lock_guard lock(m_mutex);
    // Both values go through one arg() call, so a folder whose name contains "%2" stays intact;
    // chained calls would replace that text with the item.
    m_requests << QStringLiteral("select %1 %2").arg(folder, item);
    return m_pid != 0;
}

// Brings a running file manager to the front but does not start one.
bool SimFileManager::activate()
{
    const qint32 pid = this->pid();
    if (pid) {
        m_world->setFrontmost(pid);
    }
    return pid != 0;
}

QList<FileManagerPreference> SimFileManager::wantedPreferences()
{
    const QString home = QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/')).toString();
    const QString finder = QStringLiteral("finder");
    return {
        { finder, QStringLiteral("_FXSortFoldersFirst"), true },
        { finder, QStringLiteral("ShowPathbar"), true },
        { finder, QStringLiteral("ShowStatusBar"), true },
        { finder, QStringLiteral("FXPreferredViewStyle"), QStringLiteral("Nlsv") },
        { finder, QStringLiteral("FXDefaultSearchScope"), QStringLiteral("SCcf") },
        { finder, QStringLiteral("NewWindowTarget"), QStringLiteral("PfHm") },
        { finder, QStringLiteral("NewWindowTargetPath"), home },
        { QStringLiteral("global"), QStringLiteral("AppleShowAllExtensions"), true },
    };
}

std::optional<plist::Value> SimFileManager::preference(const QString& domain, const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_preferences.constFind(prefKey(domain, key));
    return it == m_preferences.cend() ? std::nullopt : std::optional<plist::Value>(*it);
}

// Ignores the unwritable switch, which applies to writePreferences() alone.
void SimFileManager::setPreference(
    const QString& domain, const QString& key, const std::optional<plist::Value>& value)
{
    std::lock_guard lock(m_mutex);
    if (value) {
        m_preferences.insert(prefKey(domain, key), *value);
    } else {
        m_preferences.remove(prefKey(domain, key));
    }
}

void SimFileManager::setPreferencesUnreadable(bool unreadable)
{
    std::lock_guard lock(m_mutex);
    m_unreadable = unreadable;
}

void SimFileManager::setPreferencesUnwritable(bool unwritable)
{
    std::lock_guard lock(m_mutex);
    m_unwritable = unwritable;
}

// Answers come in the order of the keys, one for each. An unreadable store gives a default
// PreferenceRead, which is kept apart from the answer for a key that is simply not set.
void SimFileManager::readPreferences(
    const QList<PreferenceKey>& keys, std::function<void(QList<PreferenceRead>)> done)
{
    QList<PreferenceRead> answers;
    {
        std::lock_guard lock(m_mutex);
        for (const PreferenceKey& k : keys) {
            const auto it = m_preferences.constFind(prefKey(k.domain, k.key));
            answers << (m_unreadable
                    ? PreferenceRead {}
                    : PreferenceRead::of(
                        it == m_preferences.cend() ? std::nullopt : std::optional<plist::Value>(*it)));
        }
    }
    // Called on the same thread before this method returns, with the lock released so that the
    // callback may use this object again.
    done(answers);
}

// Either the whole list is applied or, when unwritable, none of it. Changes apply in order, so the
// last one for a repeated key wins, and a change without a value removes the key.
void SimFileManager::writePreferences(const QList<PreferenceChange>& changes, std::function<void(bool)> done)
{
    bool written = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_unwritable) {
            for (const PreferenceChange& c : changes) {
                if (c.value) {
                    m_preferences.insert(prefKey(c.domain, c.key), *c.value);
                } else {
                    m_preferences.remove(prefKey(c.domain, c.key));
                }
            }
            written = true;
        }
    }
    done(written);
}

void SimFileManager::syncPreferences()
{
    std::lock_guard lock(m_mutex);
    ++m_syncs;
}

// Forgets the process and its folders but keeps the preferences, after copying them for
// preferencesAtRestart(). The next launch() therefore adds a new application.
void SimFileManager::quitForRestart(std::function<void()> done)
{
    qint32 pid;
    {
        std::lock_guard lock(m_mutex);
        ++m_restarts;
        m_atRestart = m_preferences;
        pid = m_pid;
        m_pid = 0;
        m_folders.clear();
    }
    // With nothing running there is nothing to quit, yet the restart is still counted and done is
    // still called.
    if (pid) {
        m_world->quitApp(pid);
    }
    done();
}

int SimFileManager::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

int SimFileManager::restarts() const
{
    std::lock_guard lock(m_mutex);
    return m_restarts;
}

int SimFileManager::syncs() const
{
    std::lock_guard lock(m_mutex);
    return m_syncs;
}

QStringList SimFileManager::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QMap<QString, plist::Value> SimFileManager::preferencesAtRestart() const
{
    std::lock_guard lock(m_mutex);
    return m_atRestart;
}

QMap<QString, plist::Value> SimFileManager::preferences() const
{
    std::lock_guard lock(m_mutex);
    return m_preferences;
}

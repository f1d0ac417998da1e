#pragma once

#include "platform/port/app_catalogue.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class Scheduler;
class Workspace;

// One application entry of the XDG data folders (a ".desktop" file of type Application).
struct DesktopEntry {
    QString id; // the file's id without ".desktop": "debian-xterm", "org.gnome.Terminal"
    QString path; // absolute path of the file
    QString name; // Name=, in the user's language where the file has it
    QString exec;
    QString icon;
    QString startupWmClass;
    QString tryExec;
    QString workingDirectory;
    bool terminal = false;
    bool noDisplay = false;
    bool hidden = false;
    QStringList onlyShowIn; // desktops (XDG_CURRENT_DESKTOP names) it is meant for alone
    QStringList notShowIn; // desktops it keeps out of
    QStringList categories; // Categories=, in file order
};

namespace DesktopEntries {

// Reads one file; nothing when it is not a readable entry of type Application. language is a
// locale name such as "de_DE"; Name[de_DE], then Name[de], then Name is taken.
std::optional<DesktopEntry> read(const QString& path, const QString& language);
// The same, of the bytes of a file at path.
std::optional<DesktopEntry> parse(const QByteArray& bytes, const QString& path, const QString& language);
// The session's desktop names, from XDG_CURRENT_DESKTOP ("XFCE", "GNOME", ...), in its order.
QStringList currentDesktops();
// Whether the entry is meant for a session of those desktops (OnlyShowIn=, NotShowIn=).
bool shownIn(const DesktopEntry& entry, const QStringList& desktops);
// The folders searched, most important first: $XDG_DATA_HOME/applications, then
// $XDG_DATA_DIRS/applications (defaults as the XDG base directories say).
QStringList folders();
// Every entry of the folders; an id found in an earlier folder hides the same id in later ones.
QList<DesktopEntry> scan(const QStringList& folders, const QString& language);
// The command line of Exec= as arguments: quoting undone, field codes dropped (nothing is passed
// for files or URLs), %c replaced by the name, %k by the path, %i by "--icon" and the icon, %% by %.
// Empty when the line is malformed (an unclosed quote).
QStringList arguments(const DesktopEntry& entry, const QStringList& files = {});
// The command lines that open the files with the entry: one for all of them when Exec= takes a
// list (%F, %U), else one per file (%f, %u), else one without them. Files are arguments of their
// own (as file URLs for %u and %U), never parsed again; no shell is involved. An entry that runs in a
// terminal (Terminal=true) runs in the user's terminal emulator. Empty when Exec= is malformed.
QList<QStringList> launches(const DesktopEntry& entry, const QStringList& files);
// The icon theme application icons are looked up in (the desktop's, as the shell chose it for Qt);
// hicolor while none is set. Any thread.
void setIconTheme(const QString& theme);
QString iconTheme();

// Icons by the name of Icon= (or an absolute path), as freedesktop.org's icon theme rules find them
// near 48 pixels: in the theme's folders of that size, else of the nearest size, then in the
// themes it inherits, then hicolor, then the pixmaps folders of the XDG data folders. Only regular
// files are read (indexes up to 1 MB, icons up to maxIconBytes): a FIFO or a device named as an
// icon gives none (any program of the user can leave one where an entry points). A finder keeps
// what it learnt of the disk: one serves the icons of one read of the catalogue. Not shared
// between threads.
class IconSearch {
public:
    explicit IconSearch(const QString& theme);
    ~IconSearch();
    IconSearch(const IconSearch&) = delete;
    IconSearch& operator=(const IconSearch&) = delete;
    // The null image when none is found.
    QImage find(const QString& name);

private:
    struct Lookup;
    std::unique_ptr<Lookup> m_lookup;
};
// One icon of iconTheme(), with a finder of its own.
QImage icon(const QString& name);
inline constexpr qint64 maxIconBytes = 4 * 1024 * 1024;
// One icon file, under the same rules.
QImage iconFile(const QString& path);

} // namespace DesktopEntries

// The installed applications of the XDG data folders, as the shell's application catalogue. Pins
// of applications are paths of .desktop files.
//
// Made alone, the catalogue reads the folders when first asked (a report, a test). Once it
// follows the folders (follow()), it is read on a worker thread and held: the first read starts at
// once, the icons of the listed applications are read with it, and every question is answered from
// what is held, never by reading the folders on the caller's thread.
class XdgCatalogue : public AppCatalogue {
public:
    // workspace (may be null) lets launch() bring a running application forward instead.
    explicit XdgCatalogue(Workspace* workspace, QStringList folders = DesktopEntries::folders());
    ~XdgCatalogue() override;
    void setWorkspace(Workspace* workspace) { m_workspace = workspace; }

    QList<InstalledApp> installedApplications() override;
    bool isApplication(const QString& path) override;
    std::optional<InstalledApp> application(const QString& path) override;
    QImage icon(const QString& path) override;
    bool launch(const QString& path) override;
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override;

    // The entry of a running window's class: the one whose StartupWMClass is the class (or, next,
    // the instance name), else the one whose id is the class or instance, ignoring case. Before the
    // first read of a followed catalogue has arrived, this waits for it: a window's application
    // is not to be guessed from its class alone.
    std::optional<DesktopEntry> matchWindowClass(const QString& instance, const QString& wmClass);
    // Reads the folders again: at once when the catalogue is not followed, else on the worker.
    void reload();
    // Starts the first read, without icons, on a thread of its own: the first question (the window
    // model's first grouping, made once the model has been read from the X server) waits for it
    // instead of reading the folders itself, and the read runs while the model's is on its way.
    // Call once, before any question, on the main thread.
    void readAhead();

    // Reads on a worker from now on, and follows the folders: each that exists and its subfolders,
    // and for one that does not the nearest existing folder above it (so that it is seen when made). Changes
    // are read again once they have rested for settleSeconds on scheduler's clock (an install writing fifty
    // entries is one read), and at the latest after maxWaitSeconds of changes that do not rest.
    // Call once, on the main thread; the catalogue must then be destroyed on the main thread.
    void follow(Scheduler& scheduler);
    static constexpr double settleSeconds = 0.5;
    static constexpr double maxWaitSeconds = 5.0;
    // Whether a read has been taken in (always, once asked, for a catalogue that is not followed).
    bool loaded() const;
    // Reads finished and taken in so far: how often the folders were read.
    int reads() const;
    // The folders watched now.
    QStringList watched() const;

    struct Held;

private:
    // whole: with the icons of the listed applications and the folders to watch.
    static std::shared_ptr<const Held> readFolders(const QStringList& folders, bool whole);
    std::shared_ptr<const Held> held();
    // A watched folder changed: a read soon, unless nothing awaited appeared in it.
    void changed(const QString& folder);
    void readSoon();
    void startRead();
    // On the worker: holds a finished read unless a later one is held already.
    void hold(quint64 generation, std::shared_ptr<const Held> read);
    // On the main thread, after a read was held: the watches follow it and the observers are told.
    void arrived();

    Workspace* m_workspace;
    QStringList m_folders;
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::shared_ptr<const Held> m_held;
    quint64 m_heldGeneration = 0; // of the read held: an older one that ends later is dropped
    quint64 m_generation = 0; // of the last read started
    int m_reads = 0;
    // Icons by entry path, with the entry's time of change: many windows of one program (a
    // hundred xterms) cost one read.
    struct CachedIcon {
        QDateTime changed;
        QImage image;
    };
    QHash<QString, CachedIcon> m_icons;

    // What following needs, on the main thread; none while the catalogue is not followed.
    struct Follow;
    std::unique_ptr<Follow> m_follow;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
    // The first read started by readAhead() runs on a thread of its own, let go: it hands its read
    // to the catalogue under this lock, and the catalogue's end clears it, so a read that ends
    // later hands it to nobody. (A thread joined only at the catalogue's end would outlive a
    // program that never ends its catalogue, as a report does not.)
    struct AheadOwner {
        std::mutex lock;
        XdgCatalogue* catalogue = nullptr;
    };
    std::shared_ptr<AheadOwner> m_aheadOwner;
    bool m_readingAhead = false; // under m_lock, until that read is held
};

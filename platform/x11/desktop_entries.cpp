#include "platform/x11/desktop_entries.h"

#include "platform/plist/regular_file.h"
#include "platform/port/scheduler.h"
#include "platform/port/thread_handoff.h"
#include "platform/port/workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

// The string escapes of the format: \s \n \t \r \\.
QString unescape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar ch = v[i];
        if (ch != u'\\' || i + 1 >= v.size()) {
            out += ch;
            continue;
        }
        const QChar n = v[++i];
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Unknown escapes stay for the Exec parser, which has escapes of its own.
            out += u'\\';
            out += n;
        }
    }
    return out;
}

bool isTrue(const QString& v)
{
    return v.trimmed() == QLatin1String("true");
}

QString idOf(const QString& folder, const QString& path)
{
    // The id is the path below the folder with "/" turned into "-", less ".desktop".
    QString rel = QDir(folder).relativeFilePath(path);
    rel.replace(u'/', u'-');
    rel.chop(8);
    return rel;
}

bool inPath(const QString& program)
{
    if (program.contains(u'/')) {
        return QFileInfo(program).isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

namespace DesktopEntries {

std::optional<DesktopEntry> read(const QString& path, const QString& language)
{
    if (!path.endsWith(QLatin1String(".desktop"))) {
        return std::nullopt;
    }
    // An entry is a few hundred bytes; a huge file is not one, nor is a FIFO any program may leave.
    const RegularFileRead file = readRegularFile(path, 1 << 20);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    return parse(file.bytes, path, language);
}

std::optional<DesktopEntry> parse(const QByteArray& bytes, const QString& path, const QString& language)
{
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    QHash<QString, QString> keys;
    bool inEntry = false;
    bool sawEntry = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const auto eq = line.indexOf(u'=');
        if (eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) {
            keys.insert(key, unescape(line.mid(eq + 1).trimmed()));
        }
    }
    if (!sawEntry || keys.value(QStringLiteral("Type")) != QLatin1String("Application")) {
        return std::nullopt;
    }
    DesktopEntry e;
    e.path = QFileInfo(path).absoluteFilePath();
    e.id = QFileInfo(path).completeBaseName();
    const QString lang = language.section(u'.', 0, 0).section(u'@', 0, 0);
    e.name = keys.value(QStringLiteral("Name[%1]").arg(lang));
    if (e.name.isEmpty()) {
        e.name = keys.value(QStringLiteral("Name[%1]").arg(lang.section(u'_', 0, 0)));
    }
    if (e.name.isEmpty()) {
        e.name = keys.value(QStringLiteral("Name"));
    }
    if (e.name.isEmpty()) {
        return std::nullopt;
    }
    e.exec = keys.value(QStringLiteral("Exec"));
    e.icon = keys.value(QStringLiteral("Icon"));
    e.startupWmClass = keys.value(QStringLiteral("StartupWMClass"));
    e.tryExec = keys.value(QStringLiteral("TryExec"));
    e.workingDirectory = keys.value(QStringLiteral("Path"));
    e.terminal = isTrue(keys.value(QStringLiteral("Terminal")));
    e.noDisplay = isTrue(keys.value(QStringLiteral("NoDisplay")));
    e.hidden = isTrue(keys.value(QStringLiteral("Hidden")));
    e.categories = keys.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    e.onlyShowIn = keys.value(QStringLiteral("OnlyShowIn")).split(u';', Qt::SkipEmptyParts);
    e.notShowIn = keys.value(QStringLiteral("NotShowIn")).split(u';', Qt::SkipEmptyParts);
    return e;
}

QStringList currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

bool shownIn(const DesktopEntry& entry, const QStringList& desktops)
{
    // The first of the session's desktop names that either list names decides; an entry meant only
    // for other desktops (another panel, a screensaver hack that draws on the root) is not shown.
    for (const QString& desktop : desktops) {
        if (entry.onlyShowIn.contains(desktop)) {
            return true;
        }
        if (entry.notShowIn.contains(desktop)) {
            return false;
        }
    }
    return entry.onlyShowIn.isEmpty();
}

QStringList folders()
{
    QStringList out;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share");
    }
    out << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts)) {
        out << d + QStringLiteral("/applications");
    }
    out.removeDuplicates();
    return out;
}

QList<DesktopEntry> scan(const QStringList& folders, const QString& language)
{
    QList<DesktopEntry> out;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QStringList files;
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        files.sort();
        for (const QString& file : files) {
            const QString id = idOf(folder, file);
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            // A hidden entry of an earlier folder hides the id for the later ones too.
            if (auto e = read(file, language)) {
                e->id = id;
                if (!e->hidden) {
                    out << *e;
                }
            }
        }
    }
    return out;
}

QStringList arguments(const DesktopEntry& entry, const QStringList& files)
{
    const auto urls = [&files] {
        QStringList out;
        for (const QString& f : files) {
            out << QUrl::fromLocalFile(f).toString();
        }
        return out;
    };
    QStringList args;
    QString cur;
    bool quoted = false;
    bool any = false;
    const QString& s = entry.exec;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (quoted) {
            // "%%" is a literal percent sign inside quotes as well (launchers undo it everywhere,
            // and autostart entries write a path's "%" so).
            if (ch == u'%' && i + 1 < s.size() && s[i + 1] == u'%') {
                cur += s[++i];
            } else if (ch == u'\\' && i + 1 < s.size()) {
                cur += s[++i];
            } else if (ch == u'"') {
                quoted = false;
            } else {
                cur += ch;
            }
            continue;
        }
        if (ch == u'"') {
            quoted = true;
            any = true;
        } else if (ch == u' ' || ch == u'\t') {
            if (any || !cur.isEmpty()) {
                args << cur;
            }
            cur.clear();
            any = false;
        } else if (ch == u'%' && i + 1 < s.size()) {
            const QChar code = s[++i];
            switch (code.unicode()) {
            case '%':
                cur += u'%';
                break;
            case 'c':
                cur += entry.name;
                break;
            case 'k':
                cur += entry.path;
                break;
            case 'i':
                if (!entry.icon.isEmpty() && cur.isEmpty()) {
                    args << QStringLiteral("--icon") << entry.icon;
                }
                break;
            case 'f':
                cur += files.value(0);
                any = any || !files.isEmpty();
                break;
            case 'u':
                cur += urls().value(0);
                any = any || !files.isEmpty();
                break;
            case 'F':
            case 'U':
                // A list stands only as an argument of its own.
                if (cur.isEmpty() && !any) {
                    args << (code == u'F' ? files : urls());
                }
                break;
            default:
                // The deprecated codes: nothing.
                break;
            }
        } else {
            cur += ch;
        }
    }
    if (quoted) {
        return {};
    }
    if (any || !cur.isEmpty()) {
        args << cur;
    }
    return args;
}

QStringList inTerminal(const DesktopEntry& entry, const QStringList& args)
{
    if (!entry.terminal || args.isEmpty()) {
        return args;
    }
    // Debian's alternative names the user's terminal; each of its members, and xterm, takes -e and
    // the command's own words after it.
    const QString term = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    return QStringList { term.isEmpty() ? QStringLiteral("xterm") : term, QStringLiteral("-e") } + args;
}

QList<QStringList> launches(const DesktopEntry& entry, const QStringList& files)
{
    const QString& exec = entry.exec;
    if (files.isEmpty() || exec.contains(QLatin1String("%F")) || exec.contains(QLatin1String("%U"))
        || (!exec.contains(QLatin1String("%f")) && !exec.contains(QLatin1String("%u")))) {
        const QStringList args = inTerminal(entry, arguments(entry, files));
        return args.isEmpty() ? QList<QStringList> {} : QList<QStringList> { args };
    }
    QList<QStringList> out;
    for (const QString& file : files) {
        const QStringList args = inTerminal(entry, arguments(entry, { file }));
        if (args.isEmpty()) {
            return {};
        }
        out << args;
    }
    return out;
}

QImage iconFile(const QString& path)
{
    const RegularFileRead file = readRegularFile(path, maxIconBytes);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return {};
    }
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    QImage img = QImage::fromData(file.bytes, suffix.isEmpty() ? nullptr : suffix.constData());
    return img.isNull() ? QImage::fromData(file.bytes) : img;
}

} // namespace DesktopEntries

namespace {

std::mutex g_iconThemeLock;
QString g_iconTheme; // under g_iconThemeLock

// One folder of an icon theme as its index.theme describes it.
struct ThemeFolder {
    QString name; // "48x48/apps"
    enum class Kind { Fixed, Scalable, Threshold } kind = Kind::Threshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;

    bool matches(int want) const
    {
        if (scale != 1) {
            return false;
        }
        switch (kind) {
        case Kind::Fixed:
            return size == want;
        case Kind::Scalable:
            return minSize <= want && want <= maxSize;
        case Kind::Threshold:
            return size - threshold <= want && want <= size + threshold;
        }
        return false;
    }

    int distance(int want) const
    {
        const int lo = (kind == Kind::Scalable           ? minSize
                               : kind == Kind::Threshold ? size - threshold
                                                         : size)
            * scale;
        const int hi = (kind == Kind::Scalable           ? maxSize
                               : kind == Kind::Threshold ? size + threshold
                                                         : size)
            * scale;
        return want < lo ? lo - want : want > hi ? want - hi : 0;
    }
};

struct ThemeIndex {
    QStringList parents;
    QList<ThemeFolder> folders;
};

// Themes' indexes are read as regular files of at most this size (hicolor's is 55 KB).
constexpr qint64 maxIndexBytes = 1 << 20;

ThemeIndex parseIndex(const QByteArray& bytes)
{
    QHash<QString, QHash<QString, QString>> groups;
    QString group;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'#')) {
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    ThemeIndex index;
    const QHash<QString, QString> head = groups.value(QStringLiteral("Icon Theme"));
    for (const QString& parent : head.value(QStringLiteral("Inherits")).split(u',', Qt::SkipEmptyParts)) {
        index.parents << parent.trimmed();
    }
    const QStringList names = head.value(QStringLiteral("Directories")).split(u',', Qt::SkipEmptyParts)
        + head.value(QStringLiteral("ScaledDirectories")).split(u',', Qt::SkipEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        const auto keys = groups.constFind(name);
        if (keys == groups.cend() || name.contains(QLatin1String(".."))) {
            continue;
        }
        ThemeFolder f;
        f.name = name;
        f.size = keys->value(QStringLiteral("Size")).toInt();
        f.scale = std::max(1, keys->value(QStringLiteral("Scale"), QStringLiteral("1")).toInt());
        const QString type = keys->value(QStringLiteral("Type"), QStringLiteral("Threshold"));
        f.kind = type == QLatin1String("Fixed") ? ThemeFolder::Kind::Fixed
            : type == QLatin1String("Scalable") ? ThemeFolder::Kind::Scalable
                                                : ThemeFolder::Kind::Threshold;
        f.minSize = keys->value(QStringLiteral("MinSize"), QString::number(f.size)).toInt();
        f.maxSize = keys->value(QStringLiteral("MaxSize"), QString::number(f.size)).toInt();
        f.threshold = keys->value(QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
        if (f.size > 0) {
            index.folders << f;
        }
    }
    return index;
}

// The icons of named themes as freedesktop.org's icon theme rules find them: the theme, the themes it
// inherits, hicolor, then the pixmaps folders. What it learns of the disk (indexes, folder
// listings) is kept for its life: one lookup serves every icon of a catalogue read.
class IconLookup {
public:
    IconLookup(QString theme, int size)
        : m_theme(std::move(theme))
        , m_size(size)
    {
        const QString home = QDir::homePath();
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (!QDir::isAbsolutePath(dataHome)) {
            dataHome = home + QStringLiteral("/.local/share");
        }
        QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dirs.isEmpty()) {
            dirs = QStringLiteral("/usr/local/share:/usr/share");
        }
        m_dataDirs << dataHome << dirs.split(u':', Qt::SkipEmptyParts);
        m_iconBases << home + QStringLiteral("/.icons");
        for (const QString& d : std::as_const(m_dataDirs)) {
            m_iconBases << d + QStringLiteral("/icons");
        }
        m_extensions << QStringLiteral("png") << QStringLiteral("xpm");
        if (QImageReader::supportedImageFormats().contains("svg")) {
            m_extensions.insert(1, QStringLiteral("svg"));
        }
    }

    QImage find(const QString& name)
    {
        if (name.isEmpty()) {
            return {};
        }
        if (QDir::isAbsolutePath(name)) {
            return DesktopEntries::iconFile(name);
        }
        if (name.contains(u'/')) {
            return {};
        }
        QStringList visited;
        if (QImage img = inTheme(name, m_theme.isEmpty() ? QStringLiteral("hicolor") : m_theme, visited);
            !img.isNull()) {
            return img;
        }
        if (QImage img = inTheme(name, QStringLiteral("hicolor"), visited); !img.isNull()) {
            return img;
        }
        return inPixmaps(name);
    }

private:
    const ThemeIndex* index(const QString& theme)
    {
        if (auto it = m_indexes.find(theme); it != m_indexes.end()) {
            return it->second ? &*it->second : nullptr;
        }
        std::optional<ThemeIndex> found;
        for (const QString& base : std::as_const(m_iconBases)) {
            const RegularFileRead file
                = readRegularFile(base + u'/' + theme + QStringLiteral("/index.theme"), maxIndexBytes);
            if (file.outcome == RegularFileRead::Outcome::Read) {
                found = parseIndex(file.bytes);
                break;
            }
        }
        std::optional<ThemeIndex>& kept = m_indexes[theme];
        kept = std::move(found);
        return kept ? &*kept : nullptr;
    }

    // The file names in a folder, listed once.
    const QSet<QString>& listing(const QString& folder)
    {
        auto it = m_listings.find(folder);
        if (it == m_listings.end()) {
            const QStringList files = QDir(folder).entryList(QDir::Files);
            it = m_listings.emplace(folder, QSet<QString>(files.begin(), files.end())).first;
        }
        return it->second;
    }

    QImage inTheme(const QString& name, const QString& theme, QStringList& visited)
    {
        if (visited.contains(theme) || visited.size() > 32 || theme.contains(u'/')) {
            return {};
        }
        visited << theme;
        if (const ThemeIndex* idx = index(theme)) {
            if (QImage img = lookUp(name, theme, *idx); !img.isNull()) {
                return img;
            }
            const QStringList parents = idx->parents;
            for (const QString& parent : parents) {
                if (QImage img = inTheme(name, parent, visited); !img.isNull()) {
                    return img;
                }
            }
        }
        return {};
    }

    QImage lookUp(const QString& name, const QString& theme, const ThemeIndex& idx)
    {
        // First a folder of the size asked for, then the nearest size.
        struct Candidate {
            QString path;
            int distance;
        };
        QList<Candidate> found;
        for (const ThemeFolder& folder : idx.folders) {
            for (const QString& base : std::as_const(m_iconBases)) {
                const QString dir = base + u'/' + theme + u'/' + folder.name;
                const QSet<QString>& files = listing(dir);
                if (files.isEmpty()) {
                    continue;
                }
                for (const QString& ext : std::as_const(m_extensions)) {
                    const QString file = name + u'.' + ext;
                    if (files.contains(file)) {
                        found << Candidate { dir + u'/' + file,
                            folder.matches(m_size) ? -1 : folder.distance(m_size) };
                    }
                }
            }
        }
        std::stable_sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        for (const Candidate& c : std::as_const(found)) {
            if (QImage img = DesktopEntries::iconFile(c.path); !img.isNull()) {
                return img;
            }
        }
        return {};
    }

    QImage inPixmaps(const QString& name)
    {
        for (const QString& base : std::as_const(m_dataDirs)) {
            const QString pixmaps = base + QStringLiteral("/pixmaps/");
            for (const QString& ext : std::as_const(m_extensions)) {
                if (QImage img = DesktopEntries::iconFile(pixmaps + name + u'.' + ext); !img.isNull()) {
                    return img;
                }
            }
            // Debian's habit: name_48x48.xpm beside name_32x32.xpm.
            for (const char* size : { "48x48", "64x64", "32x32", "96x96", "128x128", "24x24", "16x16" }) {
                for (const QString& ext : std::as_const(m_extensions)) {
                    QImage img
                        = DesktopEntries::iconFile(pixmaps + name + u'_' + QLatin1String(size) + u'.' + ext);
                    if (!img.isNull()) {
                        return img;
                    }
                }
            }
        }
        return {};
    }

    QString m_theme;
    int m_size;
    QStringList m_dataDirs;
    QStringList m_iconBases;
    QStringList m_extensions;
    // Maps, whose entries stay where they are while others are added.
    std::map<QString, std::optional<ThemeIndex>> m_indexes;
    std::map<QString, QSet<QString>> m_listings;
};

} // namespace

namespace DesktopEntries {

void setIconTheme(const QString& theme)
{
    std::lock_guard lock(g_iconThemeLock);
    g_iconTheme = theme;
}

QString iconTheme()
{
    std::lock_guard lock(g_iconThemeLock);
    return g_iconTheme;
}

struct IconSearch::Lookup : IconLookup {
    using IconLookup::IconLookup;
};

IconSearch::IconSearch(const QString& theme)
    : m_lookup(std::make_unique<Lookup>(theme, 48))
{
}

IconSearch::~IconSearch() = default;

QImage IconSearch::find(const QString& name)
{
    return m_lookup->find(name);
}

QImage icon(const QString& name)
{
    return IconSearch(iconTheme()).find(name);
}

} // namespace DesktopEntries

struct XdgCatalogue::Held {
    QList<DesktopEntry> entries;
    QHash<QString, int> byPath;
    QList<InstalledApp> listed; // what installedApplications() answers
    QHash<QString, CachedIcon> icons; // of the listed applications, read with them
    QStringList watch; // the folders to watch for this state of the disk
    QHash<QString, QStringList> awaited; // of those, folders above folders that do not exist yet
    QHash<QString, QDateTime> stamps; // their times of change before the read
    QDateTime began; // when the read began
};

struct XdgCatalogue::Follow {
    explicit Follow(Scheduler& s)
        : scheduler(s)
    {
        // One read at a time, in the order asked.
        pool.setMaxThreadCount(1);
    }
    ~Follow()
    {
        // A read that runs still writes into the catalogue: it ends before the catalogue does.
        pool.clear();
        pool.waitForDone();
        if (timer) {
            scheduler.cancel(*timer);
        }
    }
    Scheduler& scheduler;
    // Lives on the main thread: notices of reads that end after the catalogue has gone are dropped.
    QObject context;
    QFileSystemWatcher watcher;
    std::optional<TimerId> timer;
    double firstChange = -1; // when the changes not yet read began
    QThreadPool pool;
};

namespace {

// The folders whose changes can change the catalogue: each folder that exists with its subfolders
// (ids are paths below them), and for one that does not exist the nearest folder above it that does,
// where it will appear. Such a folder above is only waited in: what changes there besides the path
// to the awaited folder (~/.local/share holds the recently-used list) is none of the catalogue's.
struct Watches {
    QStringList folders;
    QHash<QString, QStringList> awaited; // folder above -> the paths in it that lead to folders awaited
};

Watches foldersToWatch(const QStringList& folders)
{
    // inotify watches are a limited resource of the user's; a tree of folders this deep is no set
    // of applications.
    constexpr qsizetype maxWatches = 512;
    Watches out;
    QSet<QString> real;
    QHash<QString, QStringList> awaited;
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.isDir()) {
            out.folders << info.absoluteFilePath();
            real << info.absoluteFilePath();
            QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext() && out.folders.size() < maxWatches) {
                const QString sub = it.next();
                out.folders << sub;
                real << sub;
            }
            continue;
        }
        // Up to the nearest folder that exists, noting the step down from it.
        QString step = QDir::cleanPath(info.absoluteFilePath());
        QString above = QFileInfo(step).absolutePath();
        while (!QFileInfo(above).isDir() && above != step) {
            step = above;
            above = QFileInfo(above).absolutePath();
        }
        if (QFileInfo(above).isDir()) {
            out.folders << above;
            awaited[above] << step;
        }
    }
    // A folder of entries that is also above an awaited one is followed whole.
    for (auto it = awaited.cbegin(); it != awaited.cend(); ++it) {
        if (!real.contains(it.key())) {
            out.awaited.insert(it.key(), it.value());
        }
    }
    out.folders.removeDuplicates();
    out.folders = out.folders.mid(0, maxWatches);
    return out;
}

bool listedBefore(const InstalledApp& a, const InstalledApp& b)
{
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.bundleIdentifier < b.bundleIdentifier;
}

} // namespace

// The whole read: entries, the applications listed (their TryExec= looked up on PATH), and, for a
// followed catalogue, the icons the Start menu and the bar show and the folders to watch.
std::shared_ptr<const XdgCatalogue::Held> XdgCatalogue::readFolders(const QStringList& folders, bool whole)
{
    auto held = std::make_shared<Held>();
    if (whole) {
        // Before the entries: a change made after this is seen as a folder changed since.
        held->began = QDateTime::currentDateTimeUtc();
        Watches w = foldersToWatch(folders);
        held->watch = std::move(w.folders);
        held->awaited = std::move(w.awaited);
        for (const QString& folder : std::as_const(held->watch)) {
            held->stamps.insert(folder, QFileInfo(folder).lastModified());
        }
    }
    held->entries = DesktopEntries::scan(folders, QLocale::system().name());
    for (int i = 0; i < held->entries.size(); ++i) {
        held->byPath.insert(held->entries[i].path, i);
    }
    const QStringList desktops = DesktopEntries::currentDesktops();
    QHash<QString, QImage> byName;
    std::optional<DesktopEntries::IconSearch> finder;
    for (const DesktopEntry& e : std::as_const(held->entries)) {
        if (e.noDisplay || (!e.tryExec.isEmpty() && !inPath(e.tryExec))
            || !DesktopEntries::shownIn(e, desktops)) {
            continue;
        }
        held->listed << InstalledApp { e.path, e.name, e.id };
        if (whole) {
            auto image = byName.constFind(e.icon);
            if (image == byName.cend()) {
                if (!finder) {
                    finder.emplace(DesktopEntries::iconTheme());
                }
                image = byName.insert(e.icon, finder->find(e.icon));
            }
            held->icons.insert(e.path, CachedIcon { QFileInfo(e.path).lastModified(), *image });
        }
    }
    std::stable_sort(held->listed.begin(), held->listed.end(), listedBefore);
    return held;
}

XdgCatalogue::XdgCatalogue(Workspace* workspace, QStringList folders)
    : m_workspace(workspace)
    , m_folders(std::move(folders))
{
}

XdgCatalogue::~XdgCatalogue()
{
    // Follow's end waits for a running read, which may still touch what is below.
    delete m_follow.release();
    if (m_aheadOwner) {
        std::lock_guard lock(m_aheadOwner->lock);
        m_aheadOwner->catalogue = nullptr;
    }
}

void XdgCatalogue::readAhead()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_held || m_readingAhead) {
            return;
        }
        m_readingAhead = true;
        generation = ++m_generation;
    }
    auto owner = std::make_shared<AheadOwner>();
    owner->catalogue = this;
    m_aheadOwner = owner;
    std::thread([owner, generation, folders = m_folders] {
        std::shared_ptr<const Held> read = readFolders(folders, false);
        std::lock_guard lock(owner->lock);
        if (owner->catalogue) {
            owner->catalogue->hold(generation, std::move(read));
        }
    }).detach();
}

std::shared_ptr<const XdgCatalogue::Held> XdgCatalogue::held()
{
    std::unique_lock lock(m_lock);
    if (m_held) {
        return m_held;
    }
    if (m_follow) {
        // Not read yet: nothing is installed as far as the callers can tell, until the read arrives.
        static const auto none = std::make_shared<const Held>();
        return none;
    }
    if (m_readingAhead) {
        // Read already: its end is near, and reading again would only take longer.
        m_arrived.wait(lock, [this] { return m_held != nullptr; });
        return m_held;
    }
    const quint64 generation = ++m_generation;
    lock.unlock();
    hold(generation, readFolders(m_folders, false));
    lock.lock();
    return m_held;
}

void XdgCatalogue::hold(quint64 generation, std::shared_ptr<const Held> read)
{
    {
        std::lock_guard lock(m_lock);
        if (generation <= m_heldGeneration) {
            return;
        }
        m_held = std::move(read);
        m_heldGeneration = generation;
        ++m_reads;
    }
    m_arrived.notify_all();
}

void XdgCatalogue::follow(Scheduler& scheduler)
{
    if (m_follow) {
        return;
    }
    m_follow = std::make_unique<Follow>(scheduler);
    QObject::connect(&m_follow->watcher, &QFileSystemWatcher::directoryChanged, &m_follow->context,
        [this](const QString& path) { changed(path); });
    startRead();
}

void XdgCatalogue::changed(const QString& folder)
{
    QStringList leading;
    {
        std::lock_guard lock(m_lock);
        if (m_held) {
            leading = m_held->awaited.value(folder);
        }
    }
    if (!leading.isEmpty() && std::none_of(leading.cbegin(), leading.cend(), [](const QString& p) {
            return QFileInfo::exists(p);
        })) {
        return;
    }
    readSoon();
}

void XdgCatalogue::readSoon()
{
    Follow& f = *m_follow;
    const double now = f.scheduler.now();
    if (f.firstChange < 0) {
        f.firstChange = now;
    }
    if (f.timer) {
        f.scheduler.cancel(*f.timer);
    }
    const double wait = std::clamp(f.firstChange + maxWaitSeconds - now, 0.0, settleSeconds);
    f.timer = f.scheduler.after(
        wait,
        [this] {
            m_follow->timer.reset();
            m_follow->firstChange = -1;
            startRead();
        },
        TimerMode::Common);
}

void XdgCatalogue::startRead()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_lock);
        generation = ++m_generation;
    }
    QObject* context = &m_follow->context;
    handoff::start(m_follow->pool, [this, generation, context, folders = m_folders] {
        hold(generation, readFolders(folders, true));
        handoff::post(context, [this] { arrived(); });
    });
}

void XdgCatalogue::arrived()
{
    QStringList want;
    QHash<QString, QDateTime> stamps;
    QDateTime began;
    {
        std::lock_guard lock(m_lock);
        if (m_held) {
            want = m_held->watch;
            stamps = m_held->stamps;
            began = m_held->began;
        }
    }
    QFileSystemWatcher& watcher = m_follow->watcher;
    const QStringList have = watcher.directories();
    QStringList gone;
    for (const QString& path : have) {
        if (!want.contains(path)) {
            gone << path;
        }
    }
    if (!gone.isEmpty()) {
        watcher.removePaths(gone);
    }
    QStringList added;
    for (const QString& path : std::as_const(want)) {
        if (!have.contains(path)) {
            added << path;
        }
    }
    if (!added.isEmpty()) {
        watcher.addPaths(added);
    }
    // What changed between the read and its watches (an install while the shell starts) is
    // reported by no watch: it is read again. A folder's time of change is coarse (a clock tick of
    // the kernel's), so one changed about when the read began may have changed since unseen.
    for (const QString& path : std::as_const(added)) {
        const QDateTime now = QFileInfo(path).lastModified();
        if (now != stamps.value(path) || now.toUTC() >= began.addSecs(-1)) {
            changed(path);
        }
    }
    // An observer may remove itself, or another.
    const auto observers = m_observers;
    for (const auto& [id, changed] : observers) {
        if (m_observers.contains(id)) {
            changed();
        }
    }
}

std::optional<ObserverId> XdgCatalogue::observeChanges(std::function<void()> changed)
{
    const ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(changed));
    return id;
}

void XdgCatalogue::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

bool XdgCatalogue::loaded() const
{
    std::lock_guard lock(m_lock);
    return m_held != nullptr;
}

int XdgCatalogue::reads() const
{
    std::lock_guard lock(m_lock);
    return m_reads;
}

QStringList XdgCatalogue::watched() const
{
    return m_follow ? m_follow->watcher.directories() : QStringList {};
}

void XdgCatalogue::reload()
{
    if (m_follow) {
        startRead();
        return;
    }
    quint64 generation = 0;
    {
        std::lock_guard lock(m_lock);
        generation = ++m_generation;
    }
    hold(generation, readFolders(m_folders, false));
}

QList<InstalledApp> XdgCatalogue::installedApplications()
{
    return held()->listed;
}

bool XdgCatalogue::isApplication(const QString& path)
{
    return application(path).has_value();
}

std::optional<InstalledApp> XdgCatalogue::application(const QString& path)
{
    {
        const std::shared_ptr<const Held> h = held();
        const QString abs = QFileInfo(path).absoluteFilePath();
        if (auto it = h->byPath.constFind(abs); it != h->byPath.cend()) {
            const DesktopEntry& e = h->entries[*it];
            return InstalledApp { e.path, e.name, e.id };
        }
    }
    // A file outside the folders (a pin of a file the user made): read it as it is.
    if (auto e = DesktopEntries::read(path, QLocale::system().name())) {
        return InstalledApp { e->path, e->name, e->id };
    }
    return std::nullopt;
}

QImage XdgCatalogue::icon(const QString& path)
{
    const QDateTime changed = QFileInfo(path).lastModified();
    {
        std::lock_guard lock(m_lock);
        if (auto it = m_icons.constFind(path); it != m_icons.cend() && it->changed == changed) {
            return it->image;
        }
        if (m_held) {
            if (auto it = m_held->icons.constFind(path);
                it != m_held->icons.cend() && it->changed == changed) {
                return it->image;
            }
        }
    }
    auto e = DesktopEntries::read(path, QLocale::system().name());
    const QImage image = e ? DesktopEntries::icon(e->icon) : QImage();
    std::lock_guard lock(m_lock);
    m_icons.insert(path, CachedIcon { changed, image });
    return image;
}

bool XdgCatalogue::launch(const QString& path)
{
    auto e = DesktopEntries::read(path, QLocale::system().name());
    if (!e) {
        return false;
    }
    if (m_workspace) {
        for (const AppRef& app : m_workspace->runningApplications()) {
            if (app && app->bundlePath() == e->path) {
                return app->activate();
            }
        }
    }
    QStringList args = DesktopEntries::launches(*e, {}).value(0);
    if (args.isEmpty()) {
        return false;
    }
    const QString program = args.takeFirst();
    // Started directly, never through a shell: the entry's text cannot become a command of its own.
    return QProcess::startDetached(program, args, e->workingDirectory);
}

std::optional<DesktopEntry> XdgCatalogue::matchWindowClass(const QString& instance, const QString& wmClass)
{
    std::shared_ptr<const Held> h;
    {
        std::unique_lock lock(m_lock);
        // The first read is on its way from the worker, which holds it without the main thread.
        m_arrived.wait(lock, [this] { return m_held || !m_follow; });
        h = m_held;
    }
    if (!h) {
        h = held();
    }
    auto find = [&](auto pred) -> std::optional<DesktopEntry> {
        for (const DesktopEntry& e : h->entries) {
            if (pred(e)) {
                return e;
            }
        }
        return std::nullopt;
    };
    for (const QString& key : { wmClass, instance }) {
        if (key.isEmpty()) {
            continue;
        }
        if (auto e = find([&](const DesktopEntry& d) { return d.startupWmClass == key; })) {
            return e;
        }
    }
    for (const QString& key : { wmClass, instance }) {
        if (key.isEmpty()) {
            continue;
        }
        if (auto e = find([&](const DesktopEntry& d) {
                return d.startupWmClass.isEmpty() && d.id.compare(key, Qt::CaseInsensitive) == 0;
            })) {
            return e;
        }
    }
    return std::nullopt;
}

/*
 * Finds files in the home folder by name or by recent use, and passes web addresses to the
 * desktop's opener. A name search gets candidate paths from plocate or, without it, from an index
 * in memory, drops those gone from the disk and sorts the rest by last use. A recent search turns
 * its query into filters and applies them to the recently-used list, which both searches read
 * afresh each time. The index and its age are shared between calls under m_indexLock, which
 * walkMatches holds while it calls rebuildIndex.
 */
#include "linux_file_search.h"

#include "desktop_openers.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include "platform/linux/program_output.h"
#include "platform/plist/regular_file.h"

#include <algorithm>

namespace {

// A long-used desktop's list runs to a few megabytes.
constexpr qint64 maxRecentListBytes = 32 * 1024 * 1024;

// Case and accents ignored: "Résumé" and "resume" meet.
QString foldName(const QString& name)
{
    // Decomposition turns "é" into "e" and a combining accent, which the loop then drops. A letter
    // that does not decompose, such as "ø", stays as it is.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.toCaseFolded();
}

bool isApplicationPath(const QString& path)
{
    return path.endsWith(QLatin1String(".desktop")) || path.endsWith(QLatin1String(".app"));
}

QDateTime parseStamp(const QStringView text)
{
    // Text in neither form, including the empty text of a missing attribute, gives an invalid
    // time, which callers must test for.
    QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text.toString(), Qt::ISODate);
}

QString recentListPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/recently-used.xbel");
}

} // namespace

LinuxFileSearch::LinuxFileSearch(const QString& home, const QString& locate, const QString& recentList)
    : m_home(QDir::cleanPath(home))
    , m_locate(locate)
    , m_recentList(recentList)
{
}

LinuxFileSearch::LinuxFileSearch()
    : LinuxFileSearch(
        QDir::homePath(), QStandardPaths::findExecutable(QStringLiteral("plocate")), recentListPath())
{
}

QList<FoundFile> LinuxFileSearch::byName(const QString& text, int maxHits)
{
    // Every name contains the empty text, so it is refused instead of matching everything.
    if (text.isEmpty() || maxHits <= 0) {
        return {};
    }
    // As many candidates as a desktop search hands over; each costs a look at the disk.
    const int candidates = qMax(maxHits, 400);
    // Sorting by use comes later, so more than maxHits paths are gathered: for 10 hits, up to 400.
    // The index holds folded names and needs a folded key; locate() folds the text itself.
    const QStringList paths
        = m_locate.isEmpty() ? walkMatches(foldName(text), candidates) : locate(text, candidates);
    QHash<QString, QDateTime> used;
    for (const Used& u : readRecentList()) {
        used.insert(u.path, u.when);
    }
    QList<FoundFile> found;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            continue; // the database is older than the disk
        }
        // A path that is not in the recent list is dated by its last modification.
        found.append({ path, used.value(path, info.lastModified()) });
    }
    // Being stable, the sort leaves files with equal times in the order the search found them.
    std::stable_sort(found.begin(), found.end(),
        [](const FoundFile& a, const FoundFile& b) { return a.lastUsed > b.lastUsed; });
    return found.mid(0, maxHits);
}

QStringList LinuxFileSearch::locate(const QString& text, int maxHits)
{
    QProcess process;
    process.setProgram(m_locate);
    // The text is one argument after "--": never an option, never seen by a shell.
    process.setArguments(
        { QStringLiteral("--ignore-case"), QStringLiteral("--basename"), QStringLiteral("--"), text });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(locateDeadlineMs)) {
        return {};
    }
    // The closing slash keeps out siblings: with home "/home/u", "/home/u2/a.txt" does not match.
    const QString prefix = m_home + u'/';
    // plocate's answers are checked again, because it reads characters such as "*" as a pattern.
    // Only names that contain the text literally, after folding, are kept.
    const QString key = foldName(text);
    QStringList paths;
    // A path is at most a few kilobytes: longer is garbage, and ends the search.
    BoundedLines lines(16 * 1024);
    QElapsedTimer clock;
    clock.start();
    auto take = [&](bool all) {
        QList<QByteArray> got = lines.feed(process.readAllStandardOutput());
        if (all) {
            got.append(lines.finish());
        }
        for (const QByteArray& bytes : got) {
            const QString line = QString::fromLocal8Bit(bytes);
            const QString name = line.section(u'/', -1);
            if (!line.isEmpty() && line.startsWith(prefix) && !isApplicationPath(line)
                && foldName(name).contains(key)) {
                paths.append(line);
            }
        }
    };
    // Ends at whichever comes first: enough hits, the end of plocate, an overlong line or the
    // deadline.
    while (paths.size() < maxHits && process.state() != QProcess::NotRunning && lines.overflows() == 0) {
        const int left = locateDeadlineMs - int(clock.elapsed());
        if (left <= 0) {
            break;
        }
        // Short waits let the loop look at the state and the clock again; with 40 ms left it waits
        // at most 40.
        process.waitForReadyRead(qMin(left, 100));
        take(false);
    }
    // The unfinished remainder is taken only if plocate has ended. While it still runs, the last
    // piece may be half a path.
    take(process.state() == QProcess::NotRunning);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // runs.
        process.waitForFinished(1000);
    }
    // One batch of output can carry the list past maxHits.
    return paths.mid(0, maxHits);
}

QStringList LinuxFileSearch::walkMatches(const QString& key, int maxHits)
{
    // Held through a rebuild too: a second search waits for the walk and then uses its index.
    QMutexLocker locker(&m_indexLock);
    if (!m_indexAge.isValid() || m_indexAge.elapsed() > indexLifetimeMs) {
        rebuildIndex();
    }
    QStringList paths;
    for (const Entry& e : std::as_const(m_index)) {
        if (e.key.contains(key)) {
            paths.append(e.path);
            if (paths.size() >= maxHits) {
                break;
            }
        }
    }
    return paths;
}

void LinuxFileSearch::rebuildIndex()
{
    m_index.clear();
    // The age counts from the start of the walk, so a walk of 5 seconds leaves an index good for
    // 25 more.
    m_indexAge.start();
    // Breadth first, without hidden entries or links, so that a huge or looping tree costs a
    // bounded walk and the shallow files come first.
    QList<std::pair<QString, int>> folders { { m_home, 0 } };
    int visited = 0;
    for (qsizetype next = 0; next < folders.size() && visited < walkLimit; ++next) {
        // Copied, not referenced: the append below may move the list's storage.
        const auto [folder, depth] = folders[next];
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext() && visited < walkLimit) {
            const QFileInfo info = it.nextFileInfo();
            ++visited;
            // The home folder has depth 0, so with walkDepth 16 the deepest folder listed has
            // depth 15.
            if (info.isDir() && depth + 1 < walkDepth) {
                folders.append({ info.filePath(), depth + 1 });
            }
            // Folders are indexed as well as files. A folder named like an application is left out
            // itself, but its contents are still walked.
            if (!isApplicationPath(info.fileName())) {
                m_index.append({ info.filePath(), foldName(info.fileName()) });
            }
        }
    }
}

QList<LinuxFileSearch::Used> LinuxFileSearch::readRecentList() const
{
    // A FIFO or a device there would hold the search up for good: only a regular file is read.
    const RegularFileRead file = readRegularFile(m_recentList, maxRecentListBytes);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return {};
    }
    QList<Used> list;
    QXmlStreamReader xml(file.bytes);
    Used* current = nullptr;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            // Without this reset, the details of a skipped bookmark would be added to the one
            // before it.
            if (xml.isEndElement() && xml.name() == QLatin1String("bookmark")) {
                current = nullptr;
            }
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("bookmark")) {
            const QUrl url(a.value(QLatin1String("href")).toString());
            if (!url.isLocalFile()) {
                continue;
            }
            list.append({ QDir::cleanPath(url.toLocalFile()), {}, {}, {} });
            // Points into the list, which grows only at the next bookmark, where the pointer is
            // set anew.
            current = &list.last();
            // The latest valid stamp wins: added Monday, modified Wednesday and visited Tuesday
            // gives Wednesday.
            for (const char* stamp : { "added", "modified", "visited" }) {
                const QDateTime t = parseStamp(a.value(QLatin1String(stamp)));
                if (t.isValid() && (!current->when.isValid() || t > current->when)) {
                    current->when = t;
                }
            }
        } else if (current && xml.name() == QLatin1String("mime-type")) {
            current->mime = a.value(QLatin1String("type")).toString();
        } else if (current && xml.name() == QLatin1String("application")) {
            current->apps.append(a.value(QLatin1String("name")).toString().toLower());
            // The program is the first word of exec, quoted as the list quotes it.
            QString exec = a.value(QLatin1String("exec")).toString().trimmed();
            // An exec of "'/usr/bin/Viewer %u'" loses its quotes, is cut at the space and then to
            // the last path part, and is stored as "viewer". With the name stored above, app= can
            // match either.
            exec.remove(u'\'');
            exec.remove(u'"');
            current->apps.append(exec.section(u' ', 0, 0).section(u'/', -1).toLower());
            const QDateTime t = parseStamp(a.value(QLatin1String("modified")));
            if (t.isValid() && (!current->when.isValid() || t > current->when)) {
                current->when = t;
            }
        }
    }
    // A damaged list still gives the entries read before the damage.
    return list;
}

// Every kind of filter given must pass, but type= and ext= form one group in which a single match
// is enough. An unknown or malformed term gives nullopt, which differs from the empty list of a
// query that matches nothing. Of several days= or app= terms the last counts.
std::optional<QList<FoundFile>> LinuxFileSearch::recent(const QString& query, int maxHits)
{
    std::optional<int> days;
    QString app;
    bool noApps = false;
    bool noExecutables = false;
    QStringList types;
    QStringList extensions;
    for (const QString& term : query.split(u' ', Qt::SkipEmptyParts)) {
        if (term.startsWith(QLatin1String("days="))) {
            bool ok = false;
            const int n = term.mid(5).toInt(&ok);
            if (!ok || n < 0) {
                return std::nullopt;
            }
            days = n;
        } else if (term.startsWith(QLatin1String("app=")) && term.size() > 4) {
            app = term.mid(4).toLower();
            if (app.endsWith(QLatin1String(".desktop"))) {
                app.chop(8);
            }
            // Reduced to the form readRecentList() stores:
            // "app=/usr/share/applications/Viewer.desktop" becomes "viewer".
            app = app.section(u'/', -1);
        } else if (term == QLatin1String("-apps")) {
            noApps = true;
        } else if (term == QLatin1String("-executables")) {
            noExecutables = true;
        } else if (term.startsWith(QLatin1String("type=")) && term.size() > 5) {
            types.append(term.mid(5));
        } else if (term.startsWith(QLatin1String("ext=")) && term.size() > 4) {
            // With the dot, "ext=md" matches "notes.MD" but not a file called "cmd".
            extensions.append(u'.' + term.mid(4));
        } else {
            return std::nullopt;
        }
    }
    QDateTime since;
    if (days) {
        // Counts from local midnight: days=0 means today, days=1 yesterday and today.
        since = QDateTime(QDate::currentDate().addDays(-*days), QTime(0, 0));
    }
    const QString prefix = m_home + u'/';
    QList<FoundFile> found;
    // The list is in the order files were first added: the newest uses are anywhere in it, so it is
    // sorted before the first maxHits are taken.
    QList<Used> used = readRecentList();
    std::stable_sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
        // Entries without a time go last and count as equal among themselves, which keeps the
        // ordering consistent for the sort.
        return a.when.isValid() && (!b.when.isValid() || a.when > b.when);
    });
    for (const Used& u : used) {
        if (found.size() >= maxHits) {
            break;
        }
        // An entry without a time is dropped only when days= was given.
        if (!u.path.startsWith(prefix) || (since.isValid() && (!u.when.isValid() || u.when < since))) {
            continue;
        }
        if (!app.isEmpty() && !u.apps.contains(app)) {
            continue;
        }
        if ((!types.isEmpty() || !extensions.isEmpty()) && !types.contains(u.mime)
            && std::none_of(extensions.begin(), extensions.end(),
                [&u](const QString& e) { return u.path.endsWith(e, Qt::CaseInsensitive); })) {
            continue;
        }
        // The disk is looked at only for entries that passed the filters above.
        const QFileInfo info(u.path);
        if (!info.exists()) {
            continue;
        }
        if (noApps && (isApplicationPath(u.path) || u.mime == QLatin1String("application/x-desktop"))) {
            continue;
        }
        // Folders usually carry the execute permission too, so only files are tested for it.
        if (noExecutables && info.isFile() && info.isExecutable()) {
            continue;
        }
        found.append({ u.path, u.when });
    }
    return found;
}

bool LinuxUrlOpener::openUrl(const QString& url)
{
    // Strict mode refuses a malformed address instead of repairing it. Text without a scheme, such
    // as "page.html" or "--help", is refused as well.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) {
        return false;
    }
    const auto line = DesktopOpeners::commandFor(address.toString(QUrl::FullyEncoded));
    return line && QProcess::startDetached(line->first(), line->mid(1));
}

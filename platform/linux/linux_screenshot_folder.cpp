#include "linux_screenshot_folder.h"

#include "files_qt_reads.h"
#include "linux_settings_store.h"
#include "platform/plist/plist.h"
#include "platform/plist/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/xattr.h>

LinuxScreenshotFolder::LinuxScreenshotFolder(const QString& configFile)
    : m_configFile(configFile.isEmpty()
            ? LinuxSettingsStore::pathFor(QStringLiteral("com.apple.screencapture"))
            : configFile)
{
}

namespace {

// A preferences list is small.
constexpr qint64 maxPreferencesBytes = 1 << 20;

} // namespace

LinuxScreenshotFolder::~LinuxScreenshotFolder()
{
    qDeleteAll(m_watches);
}

QString LinuxScreenshotFolder::path() const
{
    // Read afresh every time: the choice may change while the program runs.
    // Anything but a small regular file there (a FIFO, a device) counts as no choice made.
    const RegularFileRead file = readRegularFile(m_configFile, maxPreferencesBytes);
    if (file.outcome == RegularFileRead::Outcome::Read) {
        const std::optional<plist::Value> root = plist::readXml(file.bytes);
        const std::optional<plist::Dict> domain = root ? root->asDict() : std::nullopt;
        const std::optional<plist::Value> location
            = domain ? plist::find(*domain, QStringLiteral("location")) : std::nullopt;
        QString path = location ? location->asString().value_or(QString()) : QString();
        if (!path.isEmpty()) {
            if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
                path = QDir::homePath() + path.mid(1);
            }
            return QDir::cleanPath(QDir(path).absolutePath());
        }
    }
    // Where captures are saved when nothing is chosen: the desktop folder the user's XDG folders
    // name (~/Schreibtisch, say), as the capture itself does; read by the shell, not by
    // QStandardPaths, which waits on a FIFO there.
    return xdgUserFolder(QStringLiteral("DESKTOP"), QStringLiteral("/Desktop"));
}

std::optional<FolderWatchId> LinuxScreenshotFolder::watch(
    const QString& folder, std::function<void()> changed)
{
    const QString clean = QDir::cleanPath(folder);
    if (!QFileInfo(clean).isDir()) {
        return std::nullopt;
    }
    auto* watcher = new QFileSystemWatcher;
    if (!watcher->addPath(clean)) {
        delete watcher;
        return std::nullopt;
    }
    const FolderWatchId id = m_next++;
    m_watches.insert(id, watcher);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher,
        [changed = std::move(changed)](const QString&) { changed(); });
    return id;
}

std::optional<FolderWatchId> LinuxScreenshotFolder::watchChoice(std::function<void()> changed)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    const QStringList files { QFileInfo(m_configFile).absoluteFilePath(),
        config + QStringLiteral("/user-dirs.dirs") };
    auto* watcher = new QFileSystemWatcher;
    // The files themselves (written in place) and the nearest folder that holds or will hold each
    // (a file put in place by a rename, or made later); both are looked at again on every change.
    const auto watchAll = [watcher, files] {
        for (const QString& file : files) {
            if (QFileInfo(file).isFile() && !watcher->files().contains(file)) {
                watcher->addPath(file);
            }
            QString folder = QFileInfo(file).absolutePath();
            while (!QFileInfo(folder).isDir() && folder != QDir::rootPath()) {
                folder = QFileInfo(folder).absolutePath();
            }
            if (!watcher->directories().contains(folder)) {
                watcher->addPath(folder);
            }
        }
    };
    watchAll();
    if (watcher->directories().isEmpty()) {
        delete watcher;
        return std::nullopt;
    }
    const FolderWatchId id = m_next++;
    m_watches.insert(id, watcher);
    const auto changedAgain = [watchAll, changed = std::move(changed)](const QString&) {
        watchAll();
        changed();
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changedAgain);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changedAgain);
    return id;
}

bool LinuxScreenshotFolder::isWatching(FolderWatchId id) const
{
    const QFileSystemWatcher* watcher = m_watches.value(id);
    // Qt drops a folder from its watch once the folder is deleted or moved away.
    return watcher && !watcher->directories().isEmpty() && QFileInfo(watcher->directories().first()).isDir();
}

void LinuxScreenshotFolder::cancel(FolderWatchId id)
{
    if (QFileSystemWatcher* watcher = m_watches.take(id)) {
        watcher->deleteLater();
    }
}

bool LinuxScreenshotFolder::isScreenCapture(const QString& file) const
{
    const QByteArray path = QFile::encodeName(file);
    const ssize_t size
        = ::getxattr(path.constData(), "user.com.apple.metadata:kMDItemIsScreenCapture", nullptr, 0);
    return size > 0;
}

#include "linux_file_actions.h"

#include "desktop_openers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifdef MALVORY_HAVE_X11
#include "platform/x11/desktop_entries.h"
#endif

bool LinuxFileActions::open(const QString& path)
{
    // A folder goes to the file manager the shell drives; a file to the first of the desktop's
    // openers, else to the file manager, which opens a file given to it with its application.
    const bool folder = QFileInfo(path).isDir();
    if (folder && openInFileManager(path)) {
        return true;
    }
    if (const auto line = DesktopOpeners::commandFor(path)) {
        return QProcess::startDetached(line->first(), line->mid(1));
    }
    return !folder && openInFileManager(path);
}

bool LinuxFileActions::openInFileManager(const QString& path)
{
    const std::optional<QString> entry = m_fileManager ? m_fileManager() : std::nullopt;
    return entry && openWith({ path }, *entry);
}

bool LinuxFileActions::openWith(const QStringList& given, const QString& appPath)
{
    // The program reads its arguments as it likes: only absolute paths, never one that reads as an
    // option ("-e", "--version").
    QStringList paths;
    for (const QString& p : given) {
        if (p.startsWith(u'/')) {
            paths << p;
        }
    }
    if (paths.isEmpty()) {
        return false;
    }
    if (appPath.endsWith(QLatin1String(".desktop"))) {
#ifdef MALVORY_HAVE_X11
        // The entry's own command line, with the files as arguments of their own: never a shell.
        const auto entry = DesktopEntries::read(appPath, QLocale().name());
        if (!entry) {
            return false;
        }
        const QList<QStringList> lines = DesktopEntries::launches(*entry, paths);
        bool started = !lines.isEmpty();
        for (const QStringList& line : lines) {
            started = QProcess::startDetached(line.first(), line.mid(1)) && started;
        }
        return started;
#else
        // gio launches a desktop entry with files as its arguments.
        return QProcess::startDetached(
            QStringLiteral("gio"), QStringList { QStringLiteral("launch"), appPath } + paths);
#endif
    }
    const QFileInfo app(appPath);
    if (!app.isFile() || !app.isExecutable()) {
        return false;
    }
    return QProcess::startDetached(app.absoluteFilePath(), paths);
}

bool LinuxFileActions::reveal(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection& bus = m_session;
    if (!bus.isConnected()) {
        return open(folder);
    }
    // Asked without waiting: a file manager that refuses, or does not answer in time, leaves the
    // folder to whatever opens folders.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [this, watcher, folder] {
        watcher->deleteLater();
        if (watcher->isError()) {
            open(folder);
        }
    });
    return true;
}

bool LinuxFileActions::run(const QStringList& words)
{
    if (words.isEmpty() || words.first().isEmpty()) {
        return false;
    }
    const QString program = QStandardPaths::findExecutable(words.first());
    if (program.isEmpty()) {
        return false;
    }
    return QProcess::startDetached(program, words.mid(1));
}

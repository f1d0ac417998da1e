#include "thunar_file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

namespace {

const QString kService = QStringLiteral("org.xfce.FileManager");
const QString kPath = QStringLiteral("/org/xfce/FileManager");
const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kChannel = QStringLiteral("thunar");
const QString kTitleSuffix = QStringLiteral(" - Thunar");
const QString kRootTitle = QStringLiteral("File System");
constexpr int kKnownFolders = 16;

QString display()
{
    return QString::fromLocal8Bit(qgetenv("DISPLAY"));
}

// Sent without waiting for the answer.
bool sendToThunar(
    QDBusConnection bus, const QString& interface, const QString& method, const QVariantList& args)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(args);
    return bus.send(call);
}

QDBusMessage askXfconf(QDBusConnection bus, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kXfconf, kXfconfPath, kXfconf, method);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, 5000);
}

std::optional<plist::Value> fromVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return plist::Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return plist::Value(v.toLongLong());
    case QMetaType::Double:
        return plist::Value(v.toDouble());
    case QMetaType::QString:
        return plist::Value(v.toString());
    default:
        return std::nullopt;
    }
}

std::optional<QVariant> toVariant(const plist::Value& v)
{
    if (const auto b = v.asBool()) {
        return QVariant(*b);
    }
    if (const auto i = v.asInteger()) {
        return QVariant(int(*i));
    }
    if (const auto r = v.asReal()) {
        return QVariant(*r);
    }
    if (const auto s = v.asString()) {
        return QVariant(*s);
    }
    return std::nullopt;
}

} // namespace

ThunarFileManager::ThunarFileManager(FileManagerWindows windows, QDBusConnection session)
    : m_windows(std::move(windows))
    , m_bus(std::move(session))
{
}

QString ThunarFileManager::applicationId() const
{
    return m_windows.applicationId ? m_windows.applicationId() : QStringLiteral("thunar");
}

QString ThunarFileManager::rootName() const
{
    return kRootTitle;
}

std::optional<FileManagerWindow> ThunarFileManager::frontWindow()
{
    return m_windows.frontWindow ? m_windows.frontWindow() : std::nullopt;
}

std::optional<QString> ThunarFileManager::folderFromTitle(const QString& title)
{
    QString t = title;
    if (t.endsWith(kTitleSuffix)) {
        t.chop(kTitleSuffix.size());
    }
    if (!t.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    if (t.size() > 1 && t.endsWith(QLatin1Char('/'))) {
        t.chop(1);
    }
    return t;
}

std::optional<QString> ThunarFileManager::frontFolder(QString* error)
{
    const auto window = frontWindow();
    if (!window) {
        return QString();
    }
    std::optional<QString> folder = folderFromTitle(window->title);
    if (!folder && window->title.endsWith(kTitleSuffix)) {
        folder = folderNamed(window->title.chopped(kTitleSuffix.size()));
    }
    if (!folder) {
        // A place without a path (trash, network), or a name met in more than one known folder.
        if (error) {
            *error = QStringLiteral("the window title names no folder that can be found: ") + window->title;
        }
        return std::nullopt;
    }
    if (!QFileInfo(*folder).isDir()) {
        return QString();
    }
    remember(*folder);
    return *folder;
}

void ThunarFileManager::remember(const QString& folder)
{
    QMutexLocker lock(&m_knownLock);
    m_known.removeAll(folder);
    m_known.prepend(folder);
    while (m_known.size() > kKnownFolders) {
        m_known.removeLast();
    }
}

std::optional<QString> ThunarFileManager::folderNamed(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    QStringList known;
    {
        QMutexLocker lock(&m_knownLock);
        known = m_known;
    }
    // The window most often still shows the folder last found.
    if (!known.isEmpty() && QFileInfo(known.front()).fileName() == name) {
        return known.front();
    }
    if (name == kRootTitle) {
        return QStringLiteral("/");
    }
    known.append(QDir::homePath());
    QStringList found;
    const auto consider = [&](const QString& path) {
        if (!found.contains(path) && QFileInfo(path).isDir()) {
            found.append(path);
        }
    };
    for (const QString& folder : std::as_const(known)) {
        // The folder itself and its parents, as Up and the crumbs of Thunar's own bar lead there.
        for (QDir dir(folder);;) {
            if (dir.dirName() == name) {
                consider(dir.absolutePath());
            }
            if (!dir.cdUp()) {
                break;
            }
        }
        // A subfolder opened from the file list.
        consider(QDir(folder).absoluteFilePath(name));
    }
    if (found.size() != 1) {
        return std::nullopt;
    }
    return found.front();
}

bool ThunarFileManager::showFolder(const QString& path)
{
    remember(QDir::cleanPath(path));
    return sendToThunar(m_bus, kService, QStringLiteral("DisplayFolder"),
        { QUrl::fromLocalFile(path).toString(), display(), QString() });
}

bool ThunarFileManager::update(const QString& folder)
{
    // Thunar watches the folders it shows: there is nothing to ask.
    return QFileInfo(folder).isDir();
}

bool ThunarFileManager::showNewItem(const QString& folder, const QString& item)
{
    return sendToThunar(m_bus, kService, QStringLiteral("DisplayFolderAndSelect"),
        { QUrl::fromLocalFile(folder).toString(), QFileInfo(item).fileName(), display(), QString() });
}

bool ThunarFileManager::activate()
{
    return m_windows.activate && m_windows.activate();
}

QList<FileManagerPreference> ThunarFileManager::wantedPreferences()
{
    // Thunar's counterparts of the Finder set; search scope, the new-window target and the
    // extensions have none (Thunar searches the folder shown, opens new windows on the folder shown
    // and always shows extensions). The last two make the address bar work: the window title
    // carries the path, and a folder opened from outside opens as a tab of the front window.
    return {
        { kChannel, QStringLiteral("/misc-folders-first"), true },
        { kChannel, QStringLiteral("/last-location-bar"), QStringLiteral("ThunarLocationButtons") },
        { kChannel, QStringLiteral("/last-statusbar-visible"), true },
        { kChannel, QStringLiteral("/default-view"), QStringLiteral("ThunarDetailsView") },
        { kChannel, QStringLiteral("/misc-full-path-in-window-title"), true },
        { kChannel, QStringLiteral("/misc-open-new-window-as-tab"), true },
    };
}

std::optional<plist::Value> ThunarFileManager::preference(const QString& domain, const QString& key)
{
    const QDBusMessage reply = askXfconf(m_bus, QStringLiteral("GetProperty"), { domain, key });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return fromVariant(reply.arguments().front().value<QDBusVariant>().variant());
}

void ThunarFileManager::setPreference(
    const QString& domain, const QString& key, const std::optional<plist::Value>& value)
{
    const auto variant = value ? toVariant(*value) : std::nullopt;
    if (value && !variant) {
        return;
    }
    if (!variant) {
        askXfconf(m_bus, QStringLiteral("ResetProperty"), { domain, key, false });
        return;
    }
    askXfconf(
        m_bus, QStringLiteral("SetProperty"), { domain, key, QVariant::fromValue(QDBusVariant(*variant)) });
}

void ThunarFileManager::quitForRestart()
{
    QDBusConnection bus = m_bus;
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.xfce.Thunar"), QStringLiteral("Terminate"));
    bus.call(call, QDBus::Block, 5000);
    // The bus starts Thunar again on the next request to it.
    QDeadlineTimer deadline(5000);
    while (bus.interface()->isServiceRegistered(kService) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
}

#include "thunar_file_manager.h"

#include "platform/port/keys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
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
// How long xfconfd has to answer, and Thunar to go when asked to quit.
constexpr int kXfconfTimeoutMs = 3000;
constexpr int kQuitWaitMs = 5000;
constexpr int kQuitPollMs = 50;
// Time for Thunar to put its location entry in place of its path buttons and focus it: the path
// typed before that would go to the file list's type-ahead search.
constexpr int kEntryOpensMs = 150;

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

bool ThunarFileManager::titleNamesFolderOnly(const QString& title) const
{
    return title.endsWith(kTitleSuffix) && !folderFromTitle(title);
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
    const QString folder = QDir::cleanPath(path);
    remember(folder);
    // Thunar's bus methods only open windows (or tabs); none takes an open window elsewhere. So the
    // front window is driven as its user would: Ctrl+L opens its location entry with the path shown
    // there selected, the path is typed over it as characters (never through a shell), and Return
    // goes there. A path typed whole never gains Thunar's inline completion: the folder it names
    // is among the completion's matches, so their common beginning is the path itself.
    if (m_windows.typeIntoFront && frontWindow()) {
        typeFolder(folder);
        return true;
    }
    return displayFolder(folder);
}

void ThunarFileManager::typeFolder(const QString& folder)
{
    // One typing at a time: a second one started meanwhile could type into the file list after the
    // first one's Return, where keys open files. The latest wish waits for its turn.
    if (m_typing) {
        m_nextFolder = folder;
        return;
    }
    m_typing = true;
    QPointer<QObject> alive(&m_answers);
    m_windows.typeIntoFront(kTitleSuffix,
        { { Key::l, Modifier::control, {}, kEntryOpensMs }, { 0, 0, folder, 0 },
            { Key::returnKey, 0, {}, 0 } },
        [this, alive, folder](bool typed) {
            if (!alive) {
                return;
            }
            m_typing = false;
            // No browsing window to type into (gone, a dialog in front, no focus for it, a path
            // that cannot be typed): a window of its own shows the folder instead.
            if (!typed) {
                displayFolder(folder);
            }
            if (const auto next = std::exchange(m_nextFolder, std::nullopt)) {
                showFolder(*next);
            }
        });
}

bool ThunarFileManager::displayFolder(const QString& path)
{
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

namespace {

// What xfconfd says of a property that has never been set (in a channel that may not exist yet).
bool isNotSet(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.xfce.Xfconf.Error.PropertyNotFound")
            || reply.errorName() == QLatin1String("org.xfce.Xfconf.Error.ChannelNotFound"));
}

PreferenceRead readOf(const QDBusMessage& reply)
{
    if (isNotSet(reply)) {
        return PreferenceRead::of(std::nullopt);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || !reply.arguments().front().canConvert<QDBusVariant>()
        || reply.arguments().front().metaType() != QMetaType::fromType<QDBusVariant>()) {
        return {};
    }
    // A value of a kind the shell cannot keep (an array, say) is not known either: it could not be
    // put back.
    const auto value = fromVariant(reply.arguments().front().value<QDBusVariant>().variant());
    return value ? PreferenceRead { PreferenceRead::State::value, value } : PreferenceRead {};
}

// Calls xfconfd without waiting; answered runs on this thread with the reply (an error reply when
// the bus is not there or the time ran out), unless context has gone.
void askXfconfLater(QDBusConnection bus, QObject* context, const QString& method, const QVariantList& args,
    std::function<void(const QDBusMessage&)> answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kXfconf, kXfconfPath, kXfconf, method);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kXfconfTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            answered(w->reply());
        });
}

} // namespace

void ThunarFileManager::readPreferences(
    const QList<PreferenceKey>& keys, std::function<void(QList<PreferenceRead>)> done)
{
    if (keys.isEmpty()) {
        done({});
        return;
    }
    struct Answers {
        QList<PreferenceRead> reads;
        qsizetype waiting = 0;
        std::function<void(QList<PreferenceRead>)> done;
    };
    auto answers = std::make_shared<Answers>();
    answers->reads.resize(keys.size());
    answers->waiting = keys.size();
    answers->done = std::move(done);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        askXfconfLater(m_bus, &m_answers, QStringLiteral("GetProperty"),
            { keys.at(i).domain, keys.at(i).key }, [answers, i](const QDBusMessage& reply) {
                answers->reads[i] = readOf(reply);
                if (--answers->waiting == 0) {
                    answers->done(answers->reads);
                }
            });
    }
}

void ThunarFileManager::writePreferences(
    const QList<PreferenceChange>& changes, std::function<void(bool)> done)
{
    struct Answers {
        bool written = true;
        qsizetype waiting = 0;
        std::function<void(bool)> done;
    };
    auto answers = std::make_shared<Answers>();
    answers->done = std::move(done);
    QList<std::pair<QString, QVariantList>> calls;
    for (const PreferenceChange& c : changes) {
        const auto variant = c.value ? toVariant(*c.value) : std::nullopt;
        if (c.value && !variant) {
            answers->written = false;
            continue;
        }
        if (variant) {
            calls.append({ QStringLiteral("SetProperty"),
                { c.domain, c.key, QVariant::fromValue(QDBusVariant(*variant)) } });
        } else {
            calls.append({ QStringLiteral("ResetProperty"), { c.domain, c.key, false } });
        }
    }
    if (calls.isEmpty()) {
        answers->done(answers->written);
        return;
    }
    answers->waiting = calls.size();
    for (const auto& [method, args] : std::as_const(calls)) {
        const bool reset = method == QLatin1String("ResetProperty");
        askXfconfLater(m_bus, &m_answers, method, args, [answers, reset](const QDBusMessage& reply) {
            // Removing what is not there leaves it as wanted.
            const bool taken = reply.type() == QDBusMessage::ReplyMessage || (reset && isNotSet(reply));
            answers->written = answers->written && taken;
            if (--answers->waiting == 0) {
                answers->done(answers->written);
            }
        });
    }
}

void ThunarFileManager::quitForRestart(std::function<void()> done)
{
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        done();
        return;
    }
    // Over once Thunar's name has left the bus, or a few seconds have passed; whichever is first.
    // The bus is asked again every little while rather than watched: a watch's match rule is set
    // up by a call that waits for Qt's bus thread.
    auto* context = new QObject(&m_answers);
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    const auto end = [context, pending] {
        if (auto d = std::exchange(*pending, nullptr)) {
            context->deleteLater();
            d();
        }
    };
    QTimer::singleShot(kQuitWaitMs, context, end);
    auto ask = std::make_shared<std::function<void(bool)>>();
    *ask = [bus, context, end, weakAsk = std::weak_ptr(ask)](bool first) {
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("NameHasOwner"));
        hasOwner.setArguments({ kService });
        auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(hasOwner, kXfconfTimeoutMs), context);
        QObject::connect(asked, &QDBusPendingCallWatcher::finished, context,
            [bus, context, end, first, again = weakAsk.lock()](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                if (reply.type() != QDBusMessage::ReplyMessage
                    || reply.arguments().value(0).toBool() != true) {
                    // Gone, or not running: the bus starts it again on the next request to it.
                    end();
                    return;
                }
                if (first) {
                    bus.send(QDBusMessage::createMethodCall(
                        kService, kPath, QStringLiteral("org.xfce.Thunar"), QStringLiteral("Terminate")));
                }
                QTimer::singleShot(kQuitPollMs, context, [again] { (*again)(false); });
            });
    };
    (*ask)(true);
}

#include "linux_updater.h"

#include "network_module.h"
#include "platform/plist/plist.h"
#include "platform/plist/regular_file.h"
#include "platform/port/scheduler.h"
#include "platform/port/system_log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include <openssl/evp.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <type_traits>

namespace {

constexpr qint64 kMaxFeed = 64 * 1024;
constexpr qint64 kMaxPackage = qint64(1) << 30;
constexpr double kCheckInterval = 24 * 60 * 60;
constexpr double kFirstCheck = 60;

const QString kPackageKit = QStringLiteral("org.freedesktop.PackageKit");
const QString kPackageKitPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");

// Where the updater's code lies: this very function's file, resolved.
QString frameworkFile()
{
    Dl_info where {};
    if (::dladdr(reinterpret_cast<void*>(&frameworkFile), &where) == 0 || !where.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(where.dli_fname)).canonicalFilePath();
}

QString str(const plist::Dict& dict, const char* key)
{
    const std::optional<plist::Value> v = plist::find(dict, QString::fromLatin1(key));
    return v && v->isString() ? v->asString().value_or(QString()) : QString();
}

std::optional<bool> flag(const plist::Dict& dict, const char* key)
{
    const std::optional<plist::Value> v = plist::find(dict, QString::fromLatin1(key));
    return v && v->isBool() ? v->asBool() : std::nullopt;
}

} // namespace

// One PackageKit transaction: its Finished and ErrorCode signals, from the daemon only.
class PackageKitTransaction final : public QObject {
    Q_OBJECT
public:
    PackageKitTransaction(
        QDBusConnection bus, QString sender, QString path, std::function<void(bool, QString)> done)
        : m_bus(std::move(bus))
        , m_sender(std::move(sender))
        , m_path(std::move(path))
        , m_done(std::move(done))
    {
        m_bus.connect(QString(), m_path, kTransaction, QStringLiteral("Finished"), this,
            SLOT(onFinished(uint, uint, QDBusMessage)));
        m_bus.connect(QString(), m_path, kTransaction, QStringLiteral("ErrorCode"), this,
            SLOT(onError(uint, QString, QDBusMessage)));
    }
    ~PackageKitTransaction() override
    {
        m_bus.disconnect(QString(), m_path, kTransaction, QStringLiteral("Finished"), this,
            SLOT(onFinished(uint, uint, QDBusMessage)));
        m_bus.disconnect(QString(), m_path, kTransaction, QStringLiteral("ErrorCode"), this,
            SLOT(onError(uint, QString, QDBusMessage)));
    }
    void end(bool ok, const QString& detail)
    {
        if (auto done = std::exchange(m_done, nullptr)) {
            done(ok, detail);
        }
        deleteLater();
    }

public Q_SLOTS:
    void onFinished(uint exit, uint, const QDBusMessage& message)
    {
        if (message.service() == m_sender) {
            end(exit == 1, m_error); // 1: success
        }
    }
    void onError(uint, const QString& details, const QDBusMessage& message)
    {
        if (message.service() == m_sender) {
            m_error = details;
        }
    }

private:
    QDBusConnection m_bus;
    QString m_sender;
    QString m_path;
    QString m_error;
    std::function<void(bool, QString)> m_done;
};

bool UpdateFeed::allowedAddress(const QUrl& url)
{
    if (!url.isValid() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == QStringLiteral("https")) {
        return !url.host().isEmpty();
    }
    return url.scheme() == QStringLiteral("http") && url.host() == QStringLiteral("127.0.0.1")
        && url.port() > 0;
}

std::optional<UpdateOffer> UpdateFeed::read(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    UpdateOffer offer;
    if (!o.value(QStringLiteral("version")).isString() || !o.value(QStringLiteral("url")).isString()
        || !o.value(QStringLiteral("length")).isDouble()
        || !o.value(QStringLiteral("edSignature")).isString()) {
        return std::nullopt;
    }
    offer.version = o.value(QStringLiteral("version")).toString();
    offer.package = QUrl(o.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    const double length = o.value(QStringLiteral("length")).toDouble();
    const auto signature
        = QByteArray::fromBase64Encoding(o.value(QStringLiteral("edSignature")).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
    if (!UpdateVersions::isVersion(offer.version) || !allowedAddress(offer.package) || !(length >= 1)
        || length > double(kMaxPackage) || length != double(qint64(length)) || !signature
        || signature.decoded.size() != 64) {
        return std::nullopt;
    }
    offer.length = qint64(length);
    offer.signature = signature.decoded;
    return offer;
}

namespace {

// libcrypto's few verifying calls, looked up when a package is first checked: the library is loaded
// then, not at every start of a shell that mostly never updates (1.4 MiB resident otherwise).
struct CryptoCalls {
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
};

// None when libcrypto or one of its calls is missing: no package then counts as signed.
const CryptoCalls* cryptoCalls()
{
    static const std::optional<CryptoCalls> calls = []() -> std::optional<CryptoCalls> {
        // The soname the shell was built against, from the system's library folders; never unloaded.
        void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            return std::nullopt;
        }
        CryptoCalls c;
        const auto find = [lib](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(lib, name));
            return call != nullptr;
        };
        if (!find(c.newRawPublicKey, "EVP_PKEY_new_raw_public_key") || !find(c.freeKey, "EVP_PKEY_free")
            || !find(c.newContext, "EVP_MD_CTX_new") || !find(c.freeContext, "EVP_MD_CTX_free")
            || !find(c.verifyInit, "EVP_DigestVerifyInit") || !find(c.verify, "EVP_DigestVerify")) {
            return std::nullopt;
        }
        return c;
    }();
    return calls ? &*calls : nullptr;
}

} // namespace

bool UpdateFeed::verify(const QByteArray& publicKey, const QByteArray& signature, const QString& version,
    const QByteArray& package)
{
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const CryptoCalls* crypto = cryptoCalls();
    if (!crypto) {
        return false;
    }
    EVP_PKEY* key = crypto->newRawPublicKey(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    if (!key) {
        return false;
    }
    EVP_MD_CTX* ctx = crypto->newContext();
    const QByteArray message = version.toUtf8() + '\n' + package;
    const bool ok = ctx && crypto->verifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && crypto->verify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            == 1;
    crypto->freeContext(ctx);
    crypto->freeKey(key);
    return ok;
}

// ---- LinuxUpdateFramework ----

QString LinuxUpdateFramework::defaultInfoPath(const QString& programFile)
{
    const QString installed
        = QFileInfo(programFile).absolutePath() + QStringLiteral("/../share/malvory/update-info.plist");
    if (QFileInfo(installed).isFile()) {
        return QDir::cleanPath(installed);
    }
    return QStringLiteral(MALVORY_BUILD_UPDATE_INFO);
}

LinuxUpdateFramework::LinuxUpdateFramework(
    Scheduler& scheduler, SystemLog* log, QString programFile, QString currentVersion, QString infoPath)
    : m_scheduler(scheduler)
    , m_log(log)
    , m_programFile(std::move(programFile))
    , m_currentVersion(std::move(currentVersion))
    , m_infoPath(infoPath.isEmpty() ? defaultInfoPath(m_programFile) : std::move(infoPath))
{
}

UpdateInfo LinuxUpdateFramework::info() const
{
    if (m_info) {
        return *m_info;
    }
    UpdateInfo info;
    info.frameworkFile = frameworkFile();
    info.programFile = QFileInfo(m_programFile).canonicalFilePath();
    const RegularFileRead read = readRegularFile(m_infoPath, kMaxFeed);
    const std::optional<plist::Value> root
        = read.outcome == RegularFileRead::Outcome::Read ? plist::readXml(read.bytes) : std::nullopt;
    if (root && root->isDict()) {
        const plist::Dict dict = *root->asDict();
        info.feed = str(dict, "MalvoryUpdateFeedURL");
        info.releaseFeed = str(dict, "MalvoryUpdateReleaseFeedURL");
        info.signingKey = str(dict, "MalvoryUpdatePublicEDKey");
        info.sendsSystemProfile = flag(dict, "MalvoryUpdateSendsSystemProfile");
        info.installsWithoutAsking = flag(dict, "MalvoryUpdateAutomaticallyUpdate");
        info.verifiesBeforeUnpacking = flag(dict, "MalvoryUpdateVerifyBeforeExtraction");
        info.frameworkName = str(dict, "MalvoryUpdaterName");
        const QString version = str(dict, "MalvoryUpdaterVersion");
        if (!version.isEmpty()) {
            info.frameworkVersion = version;
        }
    } else if (m_log) {
        m_log->log(QStringLiteral("Malvory: no update information list at %1").arg(m_infoPath));
    }
    m_info = info;
    return info;
}

std::unique_ptr<Updater> LinuxUpdateFramework::makeUpdater(UpdaterDelegate& delegate)
{
    const UpdateInfo i = info();
    const auto key
        = QByteArray::fromBase64Encoding(i.signingKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 32 || i.verifiesBeforeUnpacking != true) {
        return nullptr;
    }
    LinuxUpdater::Config config;
    config.feed = QUrl(i.feed, QUrl::StrictMode);
    config.publicKey = key.decoded;
    config.currentVersion = m_currentVersion;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    config.downloadFolder = cache + QStringLiteral("/malvory/updates");
    // The updater's own window: a question that never holds up the main loop.
    config.offer = [](const QString& latest, const QString& current, std::function<void(bool)> answer) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Malvory"),
            QStringLiteral("Malvory %1 is available. You have %2.").arg(latest, current));
        QPushButton* install = box->addButton(QStringLiteral("Install"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box,
            [box, install, answer] { answer(box->clickedButton() == install); });
        box->open();
    };
    config.tell = [](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Malvory"), text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    return std::make_unique<LinuxUpdater>(m_scheduler, m_log, delegate, std::move(config));
}

// ---- LinuxUpdater ----

LinuxUpdater::LinuxUpdater(Scheduler& scheduler, SystemLog* log, UpdaterDelegate& delegate, Config config)
    : m_scheduler(scheduler)
    , m_log(log)
    , m_delegate(delegate)
    , m_config(std::move(config))
{
}

LinuxUpdater::~LinuxUpdater()
{
    *m_alive = false;
    if (m_hasTimer) {
        m_scheduler.cancel(m_timer);
    }
    // Stopped without an answer: nothing is reported for work the updater no longer exists for.
    m_transfer.reset();
    if (!m_ready) {
        discardDownload();
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void LinuxUpdater::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    setAutomaticChecks(m_automaticChecks);
}

void LinuxUpdater::setAutomaticChecks(bool on)
{
    m_automaticChecks = on;
    if (m_hasTimer) {
        m_scheduler.cancel(m_timer);
        m_hasTimer = false;
    }
    if (!m_started || !on) {
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_timer = m_scheduler.after(kFirstCheck, [this, alive] {
        if (alive.lock()) {
            checkInBackground();
            m_timer = m_scheduler.every(kCheckInterval, 60, [this] { checkInBackground(); });
        }
    });
    m_hasTimer = true;
}

void LinuxUpdater::checkByUser()
{
    check(true);
}

void LinuxUpdater::checkInBackground()
{
    check(false);
}

void LinuxUpdater::check(bool byUser)
{
    if (m_busy) {
        return;
    }
    // A package verified earlier is offered again without fetching anything.
    if (m_ready && m_offer) {
        if (byUser && m_config.offer) {
            m_delegate.foundUpdate(m_offer->version);
            const std::weak_ptr<bool> alive = m_alive;
            m_config.offer(m_offer->version, m_config.currentVersion, [this, alive](bool yes) {
                if (alive.lock() && yes) {
                    install();
                }
            });
        }
        return;
    }
    if (!UpdateFeed::allowedAddress(m_config.feed)) {
        finish(Outcome::FeedFailed, byUser ? QStringLiteral("The update feed cannot be read.") : QString());
        return;
    }
    QString error;
    NetworkAccess* access = network(&error);
    if (!access) {
        if (m_log) {
            m_log->log(QStringLiteral("Malvory updater: %1").arg(error));
        }
        finish(Outcome::FeedFailed,
            byUser ? QStringLiteral("Malvory cannot check for updates. %1").arg(error) : QString());
        return;
    }
    m_busy = true;
    m_byUser = byUser;
    NetworkGet request;
    request.url = m_config.feed;
    request.userAgent = m_userAgent;
    request.maxBytes = kMaxFeed;
    request.timeoutMs = 30000;
    auto body = std::make_shared<QByteArray>();
    NetworkAccess::Callbacks callbacks;
    callbacks.chunk = [body](const QByteArray& chunk) { body->append(chunk); };
    callbacks.end = [this, body, byUser](const NetworkEnd& end) {
        m_transfer.reset();
        feedArrived(end.error.isEmpty() ? *body : QByteArray(), byUser);
    };
    m_transfer = access->get(request, std::move(callbacks));
}

NetworkAccess* LinuxUpdater::network(QString* error)
{
    if (!m_network) {
        m_network = NetworkModule::make(m_config.networkModule, this, error);
    }
    return m_network.get();
}

void LinuxUpdater::feedArrived(const QByteArray& body, bool byUser)
{
    m_busy = false;
    const std::optional<UpdateOffer> offer
        = body.isEmpty() || body.size() > kMaxFeed ? std::nullopt : UpdateFeed::read(body);
    if (!offer) {
        // Nothing is known: what the last good check found stays as it was.
        finish(Outcome::FeedFailed,
            byUser ? QStringLiteral("Malvory could not reach its update feed.") : QString());
        return;
    }
    if (!UpdateVersions::isNewer(offer->version, m_config.currentVersion)) {
        m_delegate.foundNoUpdate();
        finish(Outcome::NoUpdate,
            byUser ? QStringLiteral("Malvory %1 is the newest version.").arg(m_config.currentVersion)
                   : QString());
        return;
    }
    m_delegate.foundUpdate(offer->version);
    if (byUser) {
        if (!m_config.offer) {
            return;
        }
        const std::weak_ptr<bool> alive = m_alive;
        const UpdateOffer o = *offer;
        m_config.offer(o.version, m_config.currentVersion, [this, alive, o](bool yes) {
            if (alive.lock() && yes && !m_busy) {
                download(o, true);
            }
        });
        finish(Outcome::Offered);
        return;
    }
    if (m_automaticDownloads) {
        download(*offer, false);
    } else {
        finish(Outcome::Offered);
    }
}

QString LinuxUpdater::privateFolder()
{
    const QByteArray path = QFile::encodeName(m_config.downloadFolder);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(m_config.downloadFolder).absolutePath())) {
        return {};
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st { };
    // Ours, a folder (not a link to one), and nobody else's to read or write.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        return {};
    }
    return m_config.downloadFolder;
}

void LinuxUpdater::download(const UpdateOffer& offer, bool byUser)
{
    discardDownload();
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        finish(Outcome::DownloadFailed,
            byUser ? QStringLiteral("Malvory has no private folder to download the update into.")
                   : QString());
        return;
    }
    // A name of our own, taken exclusively: nothing already there is ever written through.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/malvory-update-XXXXXX.deb"));
    m_fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (m_fd < 0) {
        finish(Outcome::DownloadFailed,
            byUser ? QStringLiteral("The update could not be downloaded.") : QString());
        return;
    }
    m_file = QFile::decodeName(name);
    m_offer = offer;
    m_received = 0;
    m_ready = false;
    m_busy = true;
    QString error;
    NetworkAccess* access = network(&error);
    if (!access) {
        discardDownload();
        m_busy = false;
        finish(Outcome::DownloadFailed,
            byUser ? QStringLiteral("The update could not be downloaded. %1").arg(error) : QString());
        return;
    }
    NetworkGet request;
    request.url = offer.package;
    request.userAgent = m_userAgent;
    request.timeoutMs = 60000;
    NetworkAccess::Callbacks callbacks;
    callbacks.chunk = [this, byUser](const QByteArray& chunk) { takeChunk(chunk, byUser); };
    callbacks.end = [this, byUser](const NetworkEnd& end) {
        m_transfer.reset();
        // A transfer that timed out is judged by what it brought, as one cut short by us.
        if (!end.error.isEmpty() && !end.timedOut) {
            discardDownload();
            m_busy = false;
            finish(Outcome::DownloadFailed,
                byUser ? QStringLiteral("The update could not be downloaded.") : QString());
            return;
        }
        downloaded(byUser);
    };
    m_transfer = access->get(request, std::move(callbacks));
}

void LinuxUpdater::takeChunk(const QByteArray& chunk, bool byUser)
{
    // Never more than the feed announced: a longer package is cut off and refused.
    bool cut = m_received + chunk.size() > m_offer->length;
    if (cut) {
        m_received += chunk.size();
    }
    qint64 done = 0;
    while (!cut && done < chunk.size()) {
        const ssize_t n = ::write(m_fd, chunk.constData() + done, size_t(chunk.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_received = -1;
            cut = true;
            break;
        }
        done += n;
    }
    if (cut) {
        m_transfer.reset();
        downloaded(byUser);
        return;
    }
    m_received += chunk.size();
}

void LinuxUpdater::downloaded(bool byUser)
{
    if (m_received != m_offer->length) {
        discardDownload();
        m_busy = false;
        finish(Outcome::WrongSize,
            byUser ? QStringLiteral(
                "The downloaded update was not the size its feed announced, and was deleted.")
                   : QString());
        return;
    }
    // Verified off the main thread: the whole package is read back through the descriptor we wrote.
    // The worker reads through a descriptor of its own, which lives as long as it needs it.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const QByteArray key = m_config.publicKey;
    const UpdateOffer offer = *m_offer;
    const std::weak_ptr<bool> alive = m_alive;
    Scheduler& scheduler = m_scheduler;
    m_scheduler.serialQueue(QStringLiteral("update verification"), Scheduler::Priority::Utility)
        ->async([fd, key, offer, alive, byUser, &scheduler, this] {
            QByteArray bytes(offer.length, Qt::Uninitialized);
            qint64 got = 0;
            while (got < offer.length) {
                const ssize_t n = ::pread(fd, bytes.data() + got, size_t(offer.length - got), got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += n;
            }
            if (fd >= 0) {
                ::close(fd);
            }
            const bool ok
                = got == offer.length && UpdateFeed::verify(key, offer.signature, offer.version, bytes);
            scheduler.post([alive, ok, byUser, this] {
                if (alive.lock()) {
                    verified(ok, byUser);
                }
            });
        });
}

void LinuxUpdater::verified(bool ok, bool byUser)
{
    m_busy = false;
    if (!ok) {
        discardDownload();
        finish(Outcome::BadSignature,
            byUser ? QStringLiteral(
                "The downloaded update is not signed by Malvory's developers, and was deleted.")
                   : QString());
        return;
    }
    m_ready = true;
    finish(Outcome::Verified);
    if (byUser) {
        install();
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    // The shell decides when (the user idle or away); otherwise it waits for the user to ask.
    m_delegate.willInstallOnQuit([this, alive] {
        if (alive.lock()) {
            install();
        }
    });
}

void LinuxUpdater::install()
{
    if (!m_ready || !m_offer || m_busy) {
        return;
    }
    if (!UpdateVersions::isNewer(m_offer->version, m_config.currentVersion)) {
        discardDownload();
        finish(Outcome::NotNewer);
        return;
    }
    installWithPackageKit(m_file);
}

void LinuxUpdater::installWithPackageKit(const QString& path)
{
    m_busy = true;
    QDBusConnection bus = m_config.systemBus ? *m_config.systemBus : QDBusConnection::systemBus();
    const QString version = m_offer->version;
    const auto noPackageKit = [this, path, version] {
        m_busy = false;
        finish(Outcome::NoPackageKit,
            QStringLiteral(
                "Malvory %1 is downloaded and verified, but this system has no PackageKit to install it. "
                "Install %2 with your package manager.")
                .arg(version, path));
    };
    if (!bus.isConnected()) {
        noPackageKit();
        return;
    }
    const QDBusMessage create = QDBusMessage::createMethodCall(
        kPackageKit, kPackageKitPath, kPackageKit, QStringLiteral("CreateTransaction"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(create, 30000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, bus, path, noPackageKit] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            noPackageKit();
            return;
        }
        const QString transaction = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        if (transaction.isEmpty()) {
            noPackageKit();
            return;
        }
        const std::weak_ptr<bool> alive = m_alive;
        auto* t = new PackageKitTransaction(
            bus, reply.service(), transaction, [this, alive](bool ok, const QString& detail) {
                if (!alive.lock()) {
                    return;
                }
                m_busy = false;
                if (ok) {
                    discardDownload();
                    m_ready = false;
                    m_offer.reset();
                    finish(Outcome::Installed,
                        QStringLiteral("The new version of Malvory is installed. It starts the next time "
                                       "Malvory opens."));
                } else {
                    finish(Outcome::InstallFailed,
                        QStringLiteral("The update was not installed: %1").arg(detail));
                }
            });
        t->setParent(this);
        QDBusMessage install = QDBusMessage::createMethodCall(
            kPackageKit, transaction, kTransaction, QStringLiteral("InstallFiles"));
        install << QVariant::fromValue(qulonglong(0)) << QStringList { path };
        auto* sent = new QDBusPendingCallWatcher(bus.asyncCall(install, 30000), this);
        const QPointer<PackageKitTransaction> transactionLeft = t;
        connect(sent, &QDBusPendingCallWatcher::finished, this, [this, sent, transactionLeft, alive] {
            sent->deleteLater();
            if (!alive.lock()) {
                return;
            }
            if (sent->isError()) {
                if (transactionLeft) {
                    transactionLeft->end(false, sent->error().message());
                }
                return;
            }
            finish(Outcome::HandedToPackageKit);
        });
    });
}

void LinuxUpdater::discardDownload()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_file.isEmpty()) {
        ::unlink(QFile::encodeName(m_file).constData());
        m_file.clear();
    }
    m_ready = false;
    m_received = 0;
}

void LinuxUpdater::finish(Outcome outcome, const QString& userText)
{
    m_outcome = outcome;
    if (m_log && outcome != Outcome::None) {
        m_log->log(QStringLiteral("Malvory updater: outcome %1").arg(int(outcome)));
    }
    if (!userText.isEmpty() && m_config.tell) {
        m_config.tell(userText);
    }
    if (onOutcome) {
        onOutcome(outcome);
    }
}

#include "linux_updater.moc"

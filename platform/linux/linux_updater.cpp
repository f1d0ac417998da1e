/*
 * Updates a Linux desktop program: a small JSON feed is fetched, the announced Debian package is
 * downloaded into a private folder, checked against an Ed25519 signature, and handed to PackageKit
 * over D-Bus. Control runs check, feedArrived, download, downloaded, verified, install, each step
 * being started by the callback that ends the one before. The steps share m_busy, which admits one
 * piece of work at a time, m_offer with m_file and m_fd for the package in hand, and m_ready,
 * which becomes true only in verified. Callbacks that can outlive the updater hold a weak pointer
 * to m_alive and do nothing once it has expired.
 */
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
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

// Bounds both the downloaded feed and the property list read from disk in info(): 65536 bytes.
constexpr qint64 kMaxFeed = 64 * 1024;
// In seconds, as the other scheduler delays here: 86400, one day between background checks. The
// first one comes a minute after start, so that it does not compete with start-up.
constexpr double kCheckInterval = 24 * 60 * 60;
constexpr double kFirstCheck = 60;

const QString kPackageKit = QStringLiteral("org.freedesktop.PackageKit");
const QString kPackageKitPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");

// Where the updater's code lies: the loaded object that holds this very function, resolved. The
// loader names the main program by the text it was started with (a bare name found through PATH),
// so the main program is named by /proc/self/exe instead.
QString frameworkFile()
{
    // Carried through the loader's untyped data pointer, because a callback for dl_iterate_phdr
    // has to be a plain function and so cannot capture anything.
    struct Search {
        ElfW(Addr) address = 0;
        bool found = false;
        bool mainProgram = false;
        QString name;
    } search;
    search.address = ElfW(Addr)(reinterpret_cast<std::uintptr_t>(&frameworkFile));
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                // p_vaddr is relative to where the object was loaded, so the load address has to
                // be added before comparing. The range is half open: an address equal to start +
                // p_memsz belongs to whatever follows.
                const ElfW(Addr) start = object->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s->address >= start
                    && s->address < start + segment.p_memsz) {
                    s->found = true;
                    // The first object listed is the main program; its name is empty.
                    s->mainProgram = !object->dlpi_name || object->dlpi_name[0] == '\0';
                    s->name = s->mainProgram ? QString() : QString::fromLocal8Bit(object->dlpi_name);
                    // A non-zero result ends the walk. Without it the loader would go on through
                    // the remaining objects.
                    return 1;
                }
            }
            return 0;
        },
        &search);
    if (!search.found) {
        return {};
    }
    // canonicalFilePath resolves links, /proc/self/exe included, and gives an empty string when
    // the file does not exist. Callers therefore see the same empty result for "no object found"
    // and "file gone".
    return QFileInfo(search.mainProgram ? QStringLiteral("/proc/self/exe") : search.name).canonicalFilePath();
}

// A missing key and a value of another type both come back as an empty string, so callers need a
// single test.
QString str(const plist::Dict& dict, const char* key)
{
    const std::optional<plist::Value> v = plist::find(dict, QString::fromLatin1(key));
    return v && v->isString() ? v->asString().value_or(QString()) : QString();
}

// Keeps "not stated" apart from "false": a missing key or a value that is no boolean gives
// nullopt. makeUpdater relies on this, since it demands an explicit true.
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
        // The empty service name subscribes to this path and interface from whichever sender, so
        // the slots compare the sender themselves. The trailing QDBusMessage in the slot signature
        // is filled in by Qt and is what makes that comparison possible.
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
    // Taking m_done out before calling it means a second end(), say a late Finished after a failed
    // call, reports nothing. deleteLater is used because this can run inside one of the object's
    // own slots.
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
            // Kept rather than reported, as ErrorCode does not close the transaction; Finished
            // does, and passes this text on as the reason.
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

// Decides for the feed, the package and each redirect of either. An address with a user name or
// password is refused, https needs a host, and plain http passes only for the numeric loopback
// host with an explicit port: port() is -1 when none is written, so port 8080 passes and a missing
// port does not. The name localhost is not accepted, since the host is compared as text.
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
    // Written as !(length >= 1) so that a NaN fails too. The bound of 2^53, up to which a double
    // holds whole numbers exactly, comes before the cast to qint64 so that the cast cannot
    // overflow; a length of 12.5 becomes 12, differs, and is refused. An Ed25519 signature is
    // always 64 bytes.
    if (!UpdateVersions::isVersion(offer.version) || !allowedAddress(offer.package) || !(length >= 1)
        || length > double(qint64(1) << 53) || length != double(qint64(length)) || !signature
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
    // decltype takes the exact signatures from OpenSSL's headers without calling the functions, so
    // these members create no link-time need for libcrypto while the compiler still checks each
    // call made through them.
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
    // A function-local static is initialised once, even when several threads arrive together,
    // which matters because verification runs on a worker queue. A failed load is remembered as
    // well, so it is not tried again until the program restarts.
    static const std::optional<CryptoCalls> calls = []() -> std::optional<CryptoCalls> {
        // The soname the shell was built against, from the system's library folders; never unloaded.
        void* lib = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            return std::nullopt;
        }
        CryptoCalls c;
        // The auto& parameter lets one lambda fill members of different function types: the cast
        // target is read off the member passed in.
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
    // Points into the static above, so it stays valid for the life of the program and the caller
    // frees nothing.
    return calls ? &*calls : nullptr;
}

} // namespace

namespace {

// Shared end of verify and verifyFile. Every failure, from a wrong size to a missing library,
// comes back as false, so a caller cannot mistake "could not check" for "signed".
bool verifyMessage(
    const QByteArray& publicKey, const QByteArray& signature, const unsigned char* message, size_t size)
{
    // The calls below are given the fixed sizes 32 and 64 with bare pointers, so shorter arrays
    // would be read past their end.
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
    // Ed25519 does its own hashing, hence no digest is named, and OpenSSL offers it only as a
    // one-shot call over the whole message. That is why verifyFile goes to the trouble of laying
    // the message out in one piece. The result is compared with 1 because errors may be negative,
    // which would count as true.
    const bool ok = ctx && crypto->verifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && crypto->verify(
               ctx, reinterpret_cast<const unsigned char*>(signature.constData()), 64, message, size)
            == 1;
    // ctx may be null here; EVP_MD_CTX_free accepts that, so one path releases both objects
    // whether or not the check succeeded.
    crypto->freeContext(ctx);
    crypto->freeKey(key);
    return ok;
}

} // namespace

// The signed message is the version, a newline, then the package bytes. This ties the number to
// the content: a package signed as 1.2.3 does not verify when it is announced as 1.2.4.
bool UpdateFeed::verify(const QByteArray& publicKey, const QByteArray& signature, const QString& version,
    const QByteArray& package)
{
    const QByteArray message = version.toUtf8() + '\n' + package;
    return verifyMessage(publicKey, signature, reinterpret_cast<const unsigned char*>(message.constData()),
        size_t(message.size()));
}

// Checks the same message as verify without copying the package into memory. The descriptor stays
// the caller's; it is neither closed here nor is its file offset used, since the file is mapped.
bool UpdateFeed::verifyFile(
    const QByteArray& publicKey, const QByteArray& signature, const QString& version, int fd, qint64 length)
{
    const QByteArray head = version.toUtf8() + '\n';
    const long page = ::sysconf(_SC_PAGESIZE);
    // The head must fit the single page set aside for it, and the last test keeps page + length
    // from wrapping around size_t. The length checked is the announced one; bytes beyond it in a
    // longer file would not be looked at.
    struct stat st { };
    // A file shorter than the mapping would fault where the mapping runs past its end.
    if (fd < 0 || length < 1 || page <= 0 || head.size() > page || ::fstat(fd, &st) != 0
        || !S_ISREG(st.st_mode) || st.st_size < length
        || quint64(length) > std::numeric_limits<size_t>::max() - size_t(page)) {
        return false;
    }
    // One writable page for the head, then the file read-only right behind it: the message in one piece.
    const size_t span = size_t(page) + size_t(length);
    // Reserves the address range first, with no access, so that the two parts are certain to be
    // neighbours. MAP_FIXED below then replaces only pages of this reservation; used on a range
    // not reserved, it could overwrite some other mapping.
    void* area = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return false;
    }
    auto* start = static_cast<unsigned char*>(area);
    bool ok = ::mprotect(start, size_t(page), PROT_READ | PROT_WRITE) == 0
        && ::mmap(start + page, size_t(length), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
    if (ok) {
        ::madvise(start + page, size_t(length), MADV_SEQUENTIAL);
        // The head is pushed against the end of its page so that its last byte touches the first
        // byte of the file. With a 4096-byte page and version 1.2.3, the head is 6 bytes, starts
        // at offset 4090 and ends where the file begins at 4096.
        unsigned char* message = start + page - head.size();
        std::memcpy(message, head.constData(), size_t(head.size()));
        ok = verifyMessage(publicKey, signature, message, size_t(head.size()) + size_t(length));
    }
    ::munmap(area, span);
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

// The default for m_infoPath is worked out from the member m_programFile, as the parameter has
// been moved from by then. Members are initialised in the order of their declaration, so
// m_programFile has to stay declared ahead of m_infoPath.
LinuxUpdateFramework::LinuxUpdateFramework(
    Scheduler& scheduler, SystemLog* log, QString programFile, QString currentVersion, QString infoPath)
    : m_scheduler(scheduler)
    , m_log(log)
    , m_programFile(std::move(programFile))
    , m_currentVersion(std::move(currentVersion))
    , m_infoPath(infoPath.isEmpty() ? defaultInfoPath(m_programFile) : std::move(infoPath))
{
}

// Reads the list once and answers from m_info afterwards. A missing or unreadable list is cached
// too: the two file paths are filled in, the rest stays at its defaults, and a list that appears
// later is not noticed by this object.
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
        // Left unset rather than set to an empty string, so that an absent version can be told
        // from a stated one.
        if (!version.isEmpty()) {
            info.frameworkVersion = version;
        }
    } else if (m_log) {
        m_log->log(QStringLiteral("Malvory: no update information list at %1").arg(m_infoPath));
    }
    m_info = info;
    return info;
}

// Returns null when no update could ever be accepted: the key does not decode, or the list does
// not say outright that packages are verified before unpacking. The optional is compared with
// true, so an unset value refuses just like false. The feed address is not judged here but at each
// check, where a bad one can be reported.
std::unique_ptr<Updater> LinuxUpdateFramework::makeUpdater(UpdaterDelegate& delegate)
{
    const UpdateInfo i = info();
    const std::optional<QByteArray> key = UpdateKeys::decode(i.signingKey);
    if (!key || i.verifiesBeforeUnpacking != true) {
        return nullptr;
    }
    LinuxUpdater::Config config;
    config.feed = QUrl(i.feed, QUrl::StrictMode);
    config.publicKey = *key;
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
        // finished is emitted however the box closes, so answer is called with false for Later and
        // for a plain close as well. The box is the context object and deletes itself on close, so
        // nobody has to keep a pointer to it.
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

// A verified package stays on disk and only its descriptor is closed, so an installation already
// handed to PackageKit can still read the file. An unfinished or unverified download is deleted. A
// verification still running is not disturbed, because it reads through its own descriptor.
LinuxUpdater::~LinuxUpdater()
{
    *m_alive = false;
    if (m_hasTimer) {
        m_scheduler.cancel(m_timer);
    }
    stopClocks();
    // Stopped without an answer: nothing is reported for work the updater no longer exists for.
    m_transfer.reset();
    if (!m_ready) {
        discardDownload();
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Repeated calls do nothing. Until the first one, setAutomaticChecks just stores the wish, and
// this is where it takes effect.
void LinuxUpdater::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    setAutomaticChecks(m_automaticChecks);
}

// Cancels whatever timer is running before arming a new one, so toggling cannot leave two.
// Switching on again starts over with the one-minute delay.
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
            // m_timer now names the repeating timer in place of the one-shot that just fired, so
            // the destructor and setAutomaticChecks cancel the right one. This callback needs no
            // test of m_alive, since the destructor cancels it.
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

// Entry point for both kinds of check. byUser travels through the callbacks to the end, where it
// decides whether a result is shown or merely logged.
void LinuxUpdater::check(bool byUser)
{
    if (m_busy) {
        // The work under way goes on; the user who asked hears what it is, and later how it ends.
        if (byUser) {
            // Makes fail() speak up even though the work began in the background, and makes
            // verified() ask the user at once.
            m_watched = true;
            if (m_config.tell && !m_activity.isEmpty()) {
                m_config.tell(m_activity);
            }
        }
        return;
    }
    m_watched = false;
    if (!UpdateFeed::allowedAddress(m_config.feed)) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory's update feed address is not one it reads updates from: %1")
                .arg(m_config.feed.toString(QUrl::RemoveUserInfo)),
            byUser);
        return;
    }
    QString error;
    NetworkAccess* access = network(&error);
    if (!access) {
        fail(Outcome::FeedFailed, QStringLiteral("Malvory cannot check for updates. %1").arg(error), byUser);
        return;
    }
    // Set before the request goes out, so that a check arriving meanwhile takes the busy branch
    // above.
    m_busy = true;
    m_activity = QStringLiteral("Malvory is already checking for updates.");
    NetworkGet request;
    request.url = m_config.feed;
    request.userAgent = m_userAgent;
    request.maxBytes = kMaxFeed;
    request.timeoutMs = 30000;
    request.allowRedirect = UpdateFeed::allowedAddress;
    // Shared by both callbacks, since the transfer outlives this call and the bytes have to live
    // as long as it does.
    auto body = std::make_shared<QByteArray>();
    NetworkAccess::Callbacks callbacks;
    callbacks.chunk = [body](const QByteArray& chunk) { body->append(chunk); };
    callbacks.end = [this, body, byUser](const NetworkEnd& end) {
        // Transfer and clocks are let go before the result is judged, because feedArrived may
        // begin a download that fills the same members. Clearing them afterwards would stop that
        // download and its deadline.
        m_transfer.reset();
        stopClocks();
        feedArrived(end, *body, byUser);
    };
    m_transfer = access->get(request, std::move(callbacks));
    // A feed trickling in never times out by silence; the whole of it has a minute.
    const std::weak_ptr<bool> alive = m_alive;
    m_deadline = m_scheduler.after(feedDeadline, [this, alive, byUser] {
        if (!alive.lock() || !m_transfer) {
            return;
        }
        // This deadline has just fired and a feed has no rate timer, so there is nothing for
        // stopClocks to cancel.
        m_hasClocks = false;
        m_transfer.reset();
        m_busy = false;
        fail(Outcome::FeedFailed, QStringLiteral("Malvory's update feed did not arrive within a minute."),
            byUser);
    });
    m_hasClocks = true;
}

// Built on first need and kept for later transfers. A failure is not remembered: m_network stays
// empty and the next call tries again, with the reason given through error.
NetworkAccess* LinuxUpdater::network(QString* error)
{
    if (!m_network) {
        m_network = NetworkModule::make(m_config.networkModule, this, error);
    }
    return m_network.get();
}

void LinuxUpdater::feedArrived(const NetworkEnd& end, const QByteArray& body, bool byUser)
{
    // Cleared first so that each early return below leaves the updater free for the next check;
    // download() sets it again when it goes on.
    m_busy = false;
    // Nothing is known after a failure: what the last good check found stays as it was.
    if (!end.refusedRedirect.isEmpty()) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory's update feed was redirected to %1, which it does not read updates from.")
                .arg(end.refusedRedirect.toString(QUrl::RemoveUserInfo)),
            byUser);
        return;
    }
    if (end.tooLong || body.size() > kMaxFeed) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory's update feed is larger than %1 KB, so it was not read.")
                .arg(kMaxFeed / 1024),
            byUser);
        return;
    }
    // The tests go from specific to general, so the user hears the most telling cause: a refused
    // redirect is named with its target before its HTTP status is considered.
    if (end.status >= 300) {
        fail(Outcome::FeedFailed,
            QStringLiteral(
                "Malvory's update feed could not be read: its server answered with HTTP status %1.")
                .arg(end.status),
            byUser);
        return;
    }
    if (end.timedOut) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory's update feed did not answer: nothing arrived for 30 seconds."), byUser);
        return;
    }
    if (!end.error.isEmpty()) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory could not reach its update feed: %1").arg(end.error), byUser);
        return;
    }
    const std::optional<UpdateOffer> offer = UpdateFeed::read(body);
    if (!offer) {
        fail(Outcome::FeedFailed,
            QStringLiteral("Malvory's update feed could not be read: it is not an update announcement."),
            byUser);
        return;
    }
    // The package address is left out on purpose of the comparison: with version, length and
    // signature unchanged, the verified file on disk still serves, even if the feed now points to
    // another server.
    const bool same = m_ready && m_offer && m_offer->version == offer->version
        && m_offer->length == offer->length && m_offer->signature == offer->signature;
    if (m_ready && !same) {
        // The waiting package is no longer the one offered: withdrawn, or replaced by another.
        discardDownload();
        m_offer.reset();
    }
    if (!UpdateVersions::isNewer(offer->version, m_config.currentVersion)) {
        m_delegate.foundNoUpdate();
        finish(Outcome::NoUpdate,
            byUser ? QStringLiteral("Malvory %1 is the newest version.").arg(m_config.currentVersion)
                   : QString());
        return;
    }
    // Comes before foundUpdate, so the delegate is not told of a version that will not be fetched.
    // The size is rounded up to whole megabytes: one byte over 5 MB is shown as 6, never as 5.
    if (offer->length > UpdateFeed::maxPackage) {
        fail(Outcome::TooLarge,
            QStringLiteral("Malvory %1 is announced as %2 MB, more than the %3 MB an update may have, so it "
                           "was not downloaded.")
                .arg(offer->version)
                .arg((offer->length + (1 << 20) - 1) >> 20)
                .arg(UpdateFeed::maxPackage >> 20),
            byUser);
        return;
    }
    m_delegate.foundUpdate(offer->version);
    if (same) {
        offerAgain(byUser);
        return;
    }
    if (byUser) {
        if (!m_config.offer) {
            return;
        }
        const std::weak_ptr<bool> alive = m_alive;
        const UpdateOffer o = *offer;
        // The answer may come much later. The offer is captured by value for that reason, and
        // m_busy is tested again because a background check may have started work while the
        // question stood open.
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

// The verified package that waits is still the one the feed offers: the user who asks may install it
// now; a background check leaves it waiting.
void LinuxUpdater::offerAgain(bool byUser)
{
    if (byUser && m_config.offer) {
        const std::weak_ptr<bool> alive = m_alive;
        m_config.offer(m_offer->version, m_config.currentVersion, [this, alive](bool yes) {
            if (alive.lock() && yes) {
                install();
            }
        });
    }
    finish(Outcome::Offered);
}

// Gives the download folder, or an empty string when it cannot be made private. Parents are
// created with ordinary permissions; the folder itself is for its owner alone.
QString LinuxUpdater::privateFolder()
{
    const QByteArray path = QFile::encodeName(m_config.downloadFolder);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(m_config.downloadFolder).absolutePath())) {
        return {};
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // lstat does not follow a link, so a link placed under this name fails the folder test. An
    // existing folder of ours with wider permissions, such as 0755, is tightened to 0700 rather
    // than refused.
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

// Drops any earlier package before starting, so there is one file and one offer at a time. The
// offer passed in must not be the one held in m_offer, as that is destroyed by the reset before
// offer is read again.
void LinuxUpdater::download(const UpdateOffer& offer, bool byUser)
{
    discardDownload();
    m_offer.reset();
    if (offer.length > UpdateFeed::maxPackage) {
        fail(Outcome::TooLarge, QStringLiteral("Malvory %1 is too large to download.").arg(offer.version),
            byUser);
        return;
    }
    const QString folder = privateFolder();
    if (folder.isEmpty()) {
        fail(Outcome::DownloadFailed,
            QStringLiteral("Malvory has no private folder to download the update into (%1).")
                .arg(m_config.downloadFolder),
            byUser);
        return;
    }
    // A name of our own, taken exclusively: nothing already there is ever written through.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/malvory-update-XXXXXX.deb"));
    // The 4 is the length of ".deb", which follows the X characters to be replaced. The call
    // writes the chosen name back into the buffer, so m_file can be taken from it only afterwards.
    m_fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (m_fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        fail(Outcome::DownloadFailed,
            QStringLiteral("The update could not be saved in %1: %2").arg(folder, why), byUser);
        return;
    }
    m_file = QFile::decodeName(name);
    m_offer = offer;
    m_received = 0;
    m_ready = false;
    QString error;
    NetworkAccess* access = network(&error);
    if (!access) {
        discardDownload();
        fail(Outcome::DownloadFailed, QStringLiteral("The update could not be downloaded. %1").arg(error),
            byUser);
        return;
    }
    m_busy = true;
    m_activity = QStringLiteral("Malvory is already downloading version %1.").arg(offer.version);
    NetworkGet request;
    request.url = offer.package;
    request.userAgent = m_userAgent;
    request.timeoutMs = 60000;
    request.allowRedirect = UpdateFeed::allowedAddress;
    NetworkAccess::Callbacks callbacks;
    callbacks.chunk = [this, byUser](const QByteArray& chunk) { takeChunk(chunk, byUser); };
    callbacks.end = [this, byUser](const NetworkEnd& end) {
        m_transfer.reset();
        stopClocks();
        downloadEnded(end, byUser);
    };
    m_transfer = access->get(request, std::move(callbacks));
    // Silence alone ends a transfer only after a minute, so a server sending a byte now and then could
    // hold it for ever: the whole download has a deadline, and every minute must bring enough.
    const std::weak_ptr<bool> alive = m_alive;
    // Depends on the announced length, so a large package is granted a different limit from a
    // small one. The value is captured to name the minutes in the message.
    const double deadline = downloadDeadline(offer.length);
    m_deadline = m_scheduler.after(deadline, [this, alive, byUser, deadline] {
        if (alive.lock() && m_transfer) {
            stopDownload(Outcome::TimedOut,
                QStringLiteral("The update download was stopped: it was not done after %1 minutes.")
                    .arg(qRound(deadline / 60)),
                byUser);
        }
    });
    m_receivedAtLastMinute = 0;
    m_rateTimer = m_scheduler.every(60, 0, [this, alive, byUser] {
        if (alive.lock() && m_transfer) {
            measureRate(byUser);
        }
    });
    m_hasClocks = true;
}

// Compares the last minute's gain with the smaller of the required rate and what was still missing
// when that minute began: length - received + brought equals length minus the previous count. With
// 10 KB left at that point, 10 KB is enough, so the tail of a download is not called slow.
void LinuxUpdater::measureRate(bool byUser)
{
    const qint64 brought = m_received - m_receivedAtLastMinute;
    m_receivedAtLastMinute = m_received;
    if (brought < std::min(minBytesPerMinute, m_offer->length - m_received + brought)) {
        stopDownload(Outcome::TooSlow,
            QStringLiteral("The update download was stopped: less than %1 KB arrived in a minute.")
                .arg(minBytesPerMinute / 1024),
            byUser);
    }
}

// The order matters: clocks and transfer go first, so that neither can call back into a download
// whose file is already closed and deleted. m_busy is cleared before fail(), whose callbacks may
// want to start new work.
void LinuxUpdater::stopDownload(Outcome outcome, const QString& text, bool byUser)
{
    stopClocks();
    m_transfer.reset();
    discardDownload();
    m_busy = false;
    fail(outcome, text, byUser);
}

void LinuxUpdater::downloadEnded(const NetworkEnd& end, bool byUser)
{
    if (!end.refusedRedirect.isEmpty()) {
        stopDownload(Outcome::RedirectRefused,
            QStringLiteral("The update download was redirected to %1, which Malvory does not download from.")
                .arg(end.refusedRedirect.toString(QUrl::RemoveUserInfo)),
            byUser);
        return;
    }
    if (end.status >= 300) {
        stopDownload(Outcome::DownloadFailed,
            QStringLiteral("The update could not be downloaded: its server answered with HTTP status %1.")
                .arg(end.status),
            byUser);
        return;
    }
    // A transfer that fell silent after the whole announced size is judged by what it brought.
    if (end.timedOut && m_received != m_offer->length) {
        stopDownload(Outcome::TimedOut,
            QStringLiteral("The update download was stopped: nothing arrived for a minute."), byUser);
        return;
    }
    // An error that comes with a time-out is passed over here: the test above has already
    // established that the whole announced size arrived, so size and signature decide.
    if (!end.error.isEmpty() && !end.timedOut) {
        stopDownload(Outcome::DownloadFailed,
            QStringLiteral("The update could not be downloaded: %1").arg(end.error), byUser);
        return;
    }
    downloaded(byUser);
}

void LinuxUpdater::takeChunk(const QByteArray& chunk, bool byUser)
{
    // Never more than the feed announced: a longer package is cut off and refused.
    if (m_received + chunk.size() > m_offer->length) {
        // Counted though not written, so that downloaded() sees the mismatch: with 1000 bytes
        // announced, 900 received and a chunk of 200, the count is 1100 and the result is
        // WrongSize.
        m_received += chunk.size();
        m_transfer.reset();
        stopClocks();
        downloaded(byUser);
        return;
    }
    qint64 done = 0;
    while (done < chunk.size()) {
        // write may take fewer bytes than offered, so the loop carries on from done. An
        // interrupted call is repeated, and a result of 0 is reported as a full disk because errno
        // says nothing in that case.
        const ssize_t n = ::write(m_fd, chunk.constData() + done, size_t(chunk.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            const QString file = m_file;
            stopDownload(Outcome::DownloadFailed,
                QStringLiteral("The update could not be written to %1: %2").arg(file, why), byUser);
            return;
        }
        done += n;
    }
    m_received += chunk.size();
}

// Reached when a transfer ended acceptably or was cut off for length. An exact size match comes
// first, as it is cheap and verifyFile looks only at the announced number of bytes.
void LinuxUpdater::downloaded(bool byUser)
{
    if (m_received != m_offer->length) {
        // Saved because discardDownload sets m_received to 0. m_offer survives that call, so its
        // length can still be quoted.
        const qint64 got = m_received;
        discardDownload();
        m_busy = false;
        fail(Outcome::WrongSize,
            QStringLiteral(
                "The downloaded update was %1 bytes, not the %2 its feed announced, and was deleted.")
                .arg(got)
                .arg(m_offer->length),
            byUser);
        return;
    }
    m_busy = true;
    m_activity = QStringLiteral("Malvory is already checking the downloaded update.");
    // Verified off the main thread, through a descriptor of the worker's own that lives as long as
    // it needs it.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const QByteArray key = m_config.publicKey;
    const UpdateOffer offer = *m_offer;
    const std::weak_ptr<bool> alive = m_alive;
    Scheduler& scheduler = m_scheduler;
    // The job works on copies of key and offer and does not touch the updater. this is used only
    // in the posted callback, after m_alive has been tested there. The scheduler is held by
    // reference, so it must outlive the job.
    m_scheduler.serialQueue(QStringLiteral("update verification"), Scheduler::Priority::Utility)
        ->async([fd, key, offer, alive, byUser, &scheduler, this] {
            const bool ok
                = fd >= 0 && UpdateFeed::verifyFile(key, offer.signature, offer.version, fd, offer.length);
            if (fd >= 0) {
                ::close(fd);
            }
            scheduler.post([alive, ok, byUser, this] {
                if (alive.lock()) {
                    verified(ok, byUser);
                }
            });
        });
}

// The one place where a download becomes installable. m_busy is cleared first, since install()
// refuses to run while it is set.
void LinuxUpdater::verified(bool ok, bool byUser)
{
    m_busy = false;
    if (!ok) {
        discardDownload();
        fail(Outcome::BadSignature,
            QStringLiteral("The downloaded update is not signed by Malvory's developers, and was deleted."),
            byUser);
        return;
    }
    m_ready = true;
    finish(Outcome::Verified);
    if (byUser) {
        install();
        return;
    }
    if (std::exchange(m_watched, false)) {
        offerAgain(true); // the user asked while it downloaded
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
    // Called from delayed answers and from the delegate, so the state may have changed since they
    // were set up. A call that finds no verified package, or other work running, does nothing.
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
    m_activity = QStringLiteral("Malvory is already installing version %1.").arg(m_offer->version);
    QDBusConnection bus = m_config.systemBus ? *m_config.systemBus : QDBusConnection::systemBus();
    const QString version = m_offer->version;
    // Keeps the verified file and tells the user its path, so it can be installed by hand. It
    // serves every way of failing to reach the daemon, from no system bus to an unusable reply.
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
    // Asynchronous, with a limit of 30 seconds, so the interface stays responsive while the bus
    // starts the daemon.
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
        // reply.service() is the daemon's unique bus name, which is also what its signals carry as
        // sender. The well-known name would not match them. Subscribing happens here, before
        // InstallFiles is sent, so an early Finished is not missed.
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
                    // File, offer and m_ready stay untouched after a failure, so the next check
                    // can offer the same package again without downloading it.
                    finish(Outcome::InstallFailed,
                        QStringLiteral("The update was not installed: %1").arg(detail));
                }
            });
        t->setParent(this);
        QDBusMessage install = QDBusMessage::createMethodCall(
            kPackageKit, transaction, kTransaction, QStringLiteral("InstallFiles"));
        install << QVariant::fromValue(qulonglong(0)) << QStringList { path };
        auto* sent = new QDBusPendingCallWatcher(bus.asyncCall(install, 30000), this);
        // The transaction may finish and delete itself before the reply to the call arrives; the
        // pointer then turns null instead of dangling.
        const QPointer<PackageKitTransaction> transactionLeft = t;
        connect(sent, &QDBusPendingCallWatcher::finished, this, [this, sent, transactionLeft, alive] {
            sent->deleteLater();
            if (!alive.lock()) {
                return;
            }
            // A rejected call produces no Finished signal to wait for, so the transaction is ended
            // by hand. That runs the same callback and clears m_busy.
            if (sent->isError()) {
                if (transactionLeft) {
                    transactionLeft->end(false, sent->error().message());
                }
                return;
            }
            // Says only that the daemon took the call. Success or failure is reported later
            // through Finished, and m_busy is left to that callback.
            finish(Outcome::HandedToPackageKit);
        });
    });
}

// Can be called in any state and repeatedly, since the descriptor and the name are each tested and
// then cleared. m_offer and m_busy are left alone: callers still quote the offer in messages and
// decide themselves when the work is over.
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

void LinuxUpdater::stopClocks()
{
    if (m_hasClocks) {
        m_scheduler.cancel(m_deadline);
        m_scheduler.cancel(m_rateTimer);
        m_hasClocks = false;
    }
}

// The log gets the text in each case. The user sees it only after asking, either by starting this
// work or by checking while it ran, so background failures stay quiet.
void LinuxUpdater::fail(Outcome outcome, const QString& text, bool byUser)
{
    if (m_log) {
        m_log->log(QStringLiteral("Malvory updater: %1").arg(text));
    }
    finish(outcome, byUser || m_watched ? text : QString());
}

// An empty userText means nothing is shown. onOutcome comes last, when outcome, log and message
// are settled, so a listener sees the final state.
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

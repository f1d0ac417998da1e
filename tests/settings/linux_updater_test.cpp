#include "bar/loopback_http.h"
#include "platform/linux/linux_updater.h"
#include "platform/linux/qt_scheduler.h"
#include "private_bus.h"
#include "ui_watchdog.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>

namespace {

// A signing key made for the test run: never one kept anywhere.
class TestKey {
public:
    TestKey() { m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~TestKey() { EVP_PKEY_free(m_key); }
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }
    QByteArray sign(const QString& version, const QByteArray& package) const
    {
        const QByteArray message = version.toUtf8() + '\n' + package;
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// PackageKit as the updater sees it: a transaction per CreateTransaction, whose InstallFiles is
// answered and then finished (exit 1, success) or failed with an error code.
class FakePackageKit : public QDBusVirtualObject {
public:
    explicit FakePackageKit(bool succeed)
        : m_succeed(succeed)
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString path = QStringLiteral("/org/freedesktop/PackageKit/1");
        if (message.member() == QStringLiteral("CreateTransaction")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        if (message.member() == QStringLiteral("InstallFiles") && message.path() == path) {
            const QStringList files = message.arguments().value(1).toStringList();
            {
                std::lock_guard lock(m_lock);
                m_installs << files;
                for (const QString& f : files) {
                    QFile file(f);
                    m_contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
                }
            }
            connection.send(message.createReply());
            const QString iface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
            if (!m_succeed) {
                QDBusMessage error = QDBusMessage::createSignal(path, iface, QStringLiteral("ErrorCode"));
                error << uint(4) << QStringLiteral("not authorized");
                connection.send(error);
            }
            QDBusMessage finished = QDBusMessage::createSignal(path, iface, QStringLiteral("Finished"));
            finished << uint(m_succeed ? 1 : 2) << uint(10);
            connection.send(finished);
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    QList<QStringList> installs() const
    {
        std::lock_guard lock(m_lock);
        return m_installs;
    }
    QList<QByteArray> contents() const
    {
        std::lock_guard lock(m_lock);
        return m_contents;
    }

private:
    bool m_succeed;
    mutable std::mutex m_lock;
    QList<QStringList> m_installs;
    QList<QByteArray> m_contents;
};

class RecordingDelegate : public UpdaterDelegate {
public:
    void foundUpdate(const QString& version) override { events << "found " + version; }
    void foundNoUpdate() override { events << QStringLiteral("none"); }
    bool willInstallOnQuit(std::function<void()> install) override
    {
        events << QStringLiteral("waiting");
        installNow = std::move(install);
        return true;
    }
    QStringList events;
    std::function<void()> installNow;
};

QByteArray feed(const QString& version, const QUrl& url, qint64 length, const QByteArray& signature)
{
    return QJsonDocument(
        QJsonObject { { "version", version }, { "url", url.toString() }, { "length", double(length) },
            { "edSignature", QString::fromLatin1(signature.toBase64()) } })
        .toJson();
}

class LinuxUpdaterTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(http.listening());
        ASSERT_TRUE(home.isValid());
        package = QByteArray("!<arch>\n") + QByteArray(200000, 'p');
    }
    void TearDown() override
    {
        updater.reset();
        if (service.isConnected()) {
            service.unregisterObject(QStringLiteral("/org/freedesktop/PackageKit"));
            service.unregisterService(QStringLiteral("org.freedesktop.PackageKit"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("updater-test-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("updater-test-system"));
    }

    // PackageKit on the private bus, standing in for the system's.
    void offerPackageKit(FakePackageKit& fake)
    {
        service = QDBusConnection::connectToBus(address, QStringLiteral("updater-test-service"));
        ASSERT_TRUE(service.registerVirtualObject(
            QStringLiteral("/org/freedesktop/PackageKit"), &fake, QDBusConnection::SubPath));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.PackageKit")));
    }

    void serve(
        const QString& version, const QByteArray& served, qint64 announced, const QByteArray& signature)
    {
        const QUrl url = http.base().resolved(QUrl(QStringLiteral("/malvory_%1_amd64.deb").arg(version)));
        http.route(QStringLiteral("/appcast.json"), { 200, feed(version, url, announced, signature) });
        http.route(url.path(), { 200, served });
    }

    LinuxUpdater& make()
    {
        LinuxUpdater::Config config;
        config.feed = http.base().resolved(QUrl(QStringLiteral("/appcast.json")));
        config.publicKey = key.publicKey();
        config.currentVersion = QStringLiteral("1.0.6");
        config.downloadFolder = folder();
        config.systemBus = QDBusConnection::connectToBus(address, QStringLiteral("updater-test-system"));
        config.networkModule = networkModule;
        config.offer = [this](const QString& latest, const QString&, std::function<void(bool)> answer) {
            offered << latest;
            answer(true);
        };
        config.tell = [this](const QString& text) { told << text; };
        updater = std::make_unique<LinuxUpdater>(scheduler, nullptr, delegate, config);
        updater->onOutcome = [this](LinuxUpdater::Outcome o) { outcomes << o; };
        return *updater;
    }
    QString folder() const { return home.path() + QStringLiteral("/cache/updates"); }
    QStringList downloads() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    bool ended(LinuxUpdater::Outcome o)
    {
        UiWatchdog::Allow allow(*dog);
        return waitFor([&] { return outcomes.contains(o); });
    }

    QtScheduler scheduler;
    LoopbackHttp http;
    QTemporaryDir home;
    TestKey key;
    QByteArray package;
    RecordingDelegate delegate;
    QDBusConnection service { QString() };
    std::unique_ptr<LinuxUpdater> updater;
    QList<LinuxUpdater::Outcome> outcomes;
    QStringList offered;
    QStringList told;
    QString networkModule; // empty: the build's
    std::unique_ptr<UiWatchdog> dog = std::make_unique<UiWatchdog>();
};

using Outcome = LinuxUpdater::Outcome;

} // namespace

TEST_F(LinuxUpdaterTest, NewerSignedPackageIsOfferedVerifiedAndHandedToPackageKit)
{
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    LinuxUpdater& u = make();
    u.setAutomaticDownloads(true);
    u.checkInBackground();
    ASSERT_TRUE(ended(Outcome::Verified)) << int(u.outcome());
    EXPECT_EQ(delegate.events, (QStringList { "found 1.0.7", "waiting" }));
    ASSERT_EQ(downloads().size(), 1);
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(packageKit.installs().isEmpty()); // nothing installs until the shell says so

    delegate.installNow();
    ASSERT_TRUE(ended(Outcome::Installed));
    ASSERT_EQ(packageKit.installs().size(), 1);
    EXPECT_EQ(packageKit.installs().first(),
        QStringList { folder() + "/" + QFileInfo(packageKit.installs().first().first()).fileName() });
    EXPECT_EQ(packageKit.contents().first(), package);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(LinuxUpdaterTest, UserAskingInstallsAfterTheOffer)
{
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    serve("2.0", package, package.size(), key.sign("2.0", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::Installed));
    EXPECT_EQ(offered, QStringList { "2.0" });
    EXPECT_EQ(packageKit.installs().size(), 1);
    EXPECT_EQ(told.size(), 1);
}

struct RefusalCase {
    const char* name;
    const char* signedVersion; // the version the signature was made for
    qint64 cut; // bytes the server leaves off (below 0: adds)
    bool tamper;
    LinuxUpdater::Outcome outcome;
};
class UpdateRefusal : public LinuxUpdaterTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(UpdateRefusal, PackageIsDeletedAndNeverInstalled)
{
    const RefusalCase& c = GetParam();
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    QByteArray served = c.cut >= 0 ? package.left(package.size() - c.cut) : package + QByteArray(-c.cut, 'x');
    const QByteArray signature = key.sign(QString::fromUtf8(c.signedVersion), package);
    if (c.tamper) {
        served[1000] = 'X';
    }
    serve("1.0.7", served, package.size(), signature);
    make().checkByUser();
    ASSERT_TRUE(ended(c.outcome)) << int(updater->outcome());
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_FALSE(outcomes.contains(Outcome::Verified));
    {
        UiWatchdog::Allow allow(*dog);
        waitFor([] { return false; }, 200); // PackageKit would have been asked by now
    }
    EXPECT_TRUE(packageKit.installs().isEmpty());
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE(updater->checking()); // and the next check runs
}
INSTANTIATE_TEST_SUITE_P(Updates, UpdateRefusal,
    ::testing::Values(RefusalCase { "BadSignature", "1.0.7", 0, true, LinuxUpdater::Outcome::BadSignature },
        RefusalCase { "SignedForAnotherVersion", "1.0.5", 0, false, LinuxUpdater::Outcome::BadSignature },
        RefusalCase { "Truncated", "1.0.7", 1000, false, LinuxUpdater::Outcome::WrongSize },
        RefusalCase { "Longer", "1.0.7", -1000, false, LinuxUpdater::Outcome::WrongSize }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxUpdaterTest, OlderVersionIsNeverDownloaded)
{
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    serve("1.0.5", package, package.size(), key.sign("1.0.5", package));
    LinuxUpdater& u = make();
    u.setAutomaticDownloads(true);
    u.checkInBackground();
    ASSERT_TRUE(ended(Outcome::NoUpdate));
    EXPECT_EQ(delegate.events, QStringList { "none" });
    EXPECT_EQ(http.targets(), QStringList { "/appcast.json" });
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(LinuxUpdaterTest, FailedFeedChangesNothing)
{
    http.route(QStringLiteral("/appcast.json"), { 500, "oops" });
    make().checkInBackground();
    ASSERT_TRUE(ended(Outcome::FeedFailed));
    http.route(QStringLiteral("/appcast.json"), { 200, "{\"version\": \"9.0\"}" });
    updater->checkInBackground();
    {
        UiWatchdog::Allow allow(*dog);
        ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
    }
    EXPECT_EQ(outcomes.last(), Outcome::FeedFailed);
    EXPECT_TRUE(delegate.events.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// Without the network module the user who asked is told that the updater cannot check, and why.
TEST_F(LinuxUpdaterTest, WithoutTheNetworkModuleTheUserIsToldWhy)
{
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    networkModule = home.filePath(QStringLiteral("libmalvory-network.so"));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::FeedFailed));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(
        QStringLiteral("Malvory cannot check for updates. Malvory's network module could not be loaded: ")))
        << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(networkModule)) << told.first().toStdString();
    EXPECT_FALSE(updater->checking());
    updater->checkInBackground(); // told nothing
    EXPECT_EQ(outcomes, (QList<Outcome> { Outcome::FeedFailed, Outcome::FeedFailed }));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(http.targets().isEmpty());
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST_F(LinuxUpdaterTest, WithoutPackageKitTheVerifiedPackageIsOfferedToTheUser)
{
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::NoPackageKit));
    ASSERT_EQ(downloads().size(), 1);
    const QString kept = folder() + "/" + downloads().first();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("no PackageKit")) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(kept));
}

TEST_F(LinuxUpdaterTest, RefusedInstallKeepsThePackageAndSaysWhy)
{
    FakePackageKit packageKit(false);
    offerPackageKit(packageKit);
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::InstallFailed));
    EXPECT_EQ(told.last(), "The update was not installed: not authorized");
    EXPECT_EQ(downloads().size(), 1);
}

TEST_F(LinuxUpdaterTest, DownloadFolderMustBeAPrivateFolderOfOurs)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + "/cache"));
    ASSERT_TRUE(QFile::link(home.path(), folder())); // a link where the folder should be
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::DownloadFailed));
    EXPECT_EQ(http.targets(), QStringList { "/appcast.json" });
}

struct FeedCase {
    const char* name;
    const char* json;
    bool valid;
};
class UpdateFeedRead : public ::testing::TestWithParam<FeedCase> { };
TEST_P(UpdateFeedRead, AcceptsOnlyACompleteOffer)
{
    EXPECT_EQ(UpdateFeed::read(QByteArray(GetParam().json)).has_value(), GetParam().valid);
}
#define SIG                                                                                                  \
    "\"edSignature\":\""                                                                                     \
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\""
INSTANTIATE_TEST_SUITE_P(Updates, UpdateFeedRead,
    ::testing::Values(
        FeedCase {
            "Complete", "{\"version\":\"1.2\",\"url\":\"https://x.org/a.deb\",\"length\":5," SIG "}", true },
        FeedCase { "Loopback",
            "{\"version\":\"1.2\",\"url\":\"http://127.0.0.1:9/a.deb\",\"length\":5," SIG "}", true },
        FeedCase {
            "PlainHttp", "{\"version\":\"1.2\",\"url\":\"http://x.org/a.deb\",\"length\":5," SIG "}", false },
        FeedCase { "FileAddress", "{\"version\":\"1.2\",\"url\":\"file:///tmp/a.deb\",\"length\":5," SIG "}",
            false },
        FeedCase { "NotAVersion",
            "{\"version\":\"1.2 beta\",\"url\":\"https://x.org/a.deb\",\"length\":5," SIG "}", false },
        FeedCase { "NoLength", "{\"version\":\"1.2\",\"url\":\"https://x.org/a.deb\"," SIG "}", false },
        FeedCase { "ZeroLength", "{\"version\":\"1.2\",\"url\":\"https://x.org/a.deb\",\"length\":0," SIG "}",
            false },
        FeedCase { "ShortSignature",
            "{\"version\":\"1.2\",\"url\":\"https://x.org/a.deb\",\"length\":5,\"edSignature\":\"AAAA\"}",
            false },
        FeedCase { "NotJson", "<rss/>", false }),
    [](const auto& info) { return std::string(info.param.name); });

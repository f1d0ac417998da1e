#include "bar/loopback_http.h"
#include "platform/linux/linux_updater.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/sim/sim_scheduler.h"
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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A signing key made for the test run: never one kept anywhere.
class TestKey {
public:
    // The key belongs to this object and is freed with it.
    TestKey() { m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~TestKey() { EVP_PKEY_free(m_key); }
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // Goes in as the room in the buffer and comes back as the length written. A raw Ed25519
        // public key is 32 bytes.
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }
    QByteArray sign(const QString& version, const QByteArray& package) const
    {
        // The version is part of what is signed, parted from the package by a line feed. A package
        // signed as 1.0.5 therefore fails when a feed announces the same bytes as 1.0.7.
        const QByteArray message = version.toUtf8() + '\n' + package;
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // No digest is named because Ed25519 does its own hashing, and OpenSSL refuses one here.
        // For the same reason the message is signed in a single call and not fed in pieces.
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
    // Decides how each InstallFiles of this object ends.
    explicit FakePackageKit(bool succeed)
        : m_succeed(succeed)
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // CreateTransaction hands out this one path each time, so the tests can have only one
        // transaction under way at once.
        const QString path = QStringLiteral("/org/freedesktop/PackageKit/1");
        if (message.member() == QStringLiteral("CreateTransaction")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        if (message.member() == QStringLiteral("InstallFiles") && message.path() == path) {
            // The files are the second argument. Should it be missing, value(1) is an invalid
            // variant and the list comes out empty.
            const QStringList files = message.arguments().value(1).toStringList();
            {
                // The test reads these lists while calls may still arrive, so both sides take the
                // lock.
                std::lock_guard lock(m_lock);
                m_installs << files;
                // The contents are read now, before the reply, because the updater deletes its
                // download once the install is done. A file that cannot be opened adds empty
                // bytes, which keeps one entry for each file.
                for (const QString& f : files) {
                    QFile file(f);
                    m_contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
                }
            }
            // The reply leaves before the signals, and messages of one sender keep their order on
            // the bus. The updater thus learns that its call was accepted before it hears how the
            // transaction went.
            connection.send(message.createReply());
            const QString iface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
            // The error goes out ahead of Finished, so its text is already known when the
            // transaction ends. RefusedInstallKeepsThePackageAndSaysWhy expects that text in the
            // message to the user.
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
        // A call that is not played here gets an error at once; without a reply the caller would
        // wait for the bus timeout.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    QList<QStringList> installs() const
    {
        // Returns a copy taken under the lock, which the test can go through while further calls
        // come in.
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
    // Mutable, so that the const readers can lock it.
    mutable std::mutex m_lock;
    QList<QStringList> m_installs;
    QList<QByteArray> m_contents;
};

// The shell's side of the updater. It writes down what it hears in the order it hears it, so a
// test can compare the whole sequence.
class RecordingDelegate : public UpdaterDelegate {
public:
    void foundUpdate(const QString& version) override { events << "found " + version; }
    void foundNoUpdate() override { events << QStringLiteral("none"); }
    bool willInstallOnQuit(std::function<void()> install) override
    {
        events << QStringLiteral("waiting");
        // The install is kept, not run, and true tells the updater that the shell took it over.
        // The package then waits until a test calls installNow. A later offer overwrites the
        // function, so a test that still needs the earlier one copies it first.
        installNow = std::move(install);
        return true;
    }
    QStringList events;
    std::function<void()> installNow;
};

// Builds the announcement from separate values and checks none against the others, so a test can
// announce a length or a signature that does not fit the package. The length passes through a
// double, which is exact for whole numbers up to 2^53.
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
        // A skip or a fatal failure in the base class only returns from its own function, so it
        // has to be looked for here before the set-up goes on.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(http.listening());
        ASSERT_TRUE(home.isValid());
        package = QByteArray("!<arch>\n") + QByteArray(200000, 'p');
    }
    void TearDown() override
    {
        // The updater goes before the bus connections and the server that it uses.
        updater.reset();
        // False in tests that never offered PackageKit; there is nothing to take back then.
        if (service.isConnected()) {
            service.unregisterObject(QStringLiteral("/org/freedesktop/PackageKit"));
            service.unregisterService(QStringLiteral("org.freedesktop.PackageKit"));
        }
        // Qt keeps connections by name and hands an existing one back for the same name. Unless
        // they are dropped here, the next test would get this test's connections instead of new
        // ones to its own bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("updater-test-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("updater-test-system"));
    }

    // PackageKit on the private bus, standing in for the system's.
    void offerPackageKit(FakePackageKit& fake)
    {
        // A connection of its own, apart from the updater's, so the calls travel over the bus as
        // they would between two processes.
        service = QDBusConnection::connectToBus(address, QStringLiteral("updater-test-service"));
        // SubPath also brings in messages for paths below this one, which the transaction at
        // ".../PackageKit/1" needs.
        ASSERT_TRUE(service.registerVirtualObject(
            QStringLiteral("/org/freedesktop/PackageKit"), &fake, QDBusConnection::SubPath));
        // The name is claimed last, so whoever finds it on the bus finds the object behind it as
        // well.
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.PackageKit")));
    }

    void serve(
        const QString& version, const QByteArray& served, qint64 announced, const QByteArray& signature)
    {
        // For version 1.0.7 the path is /malvory_1.0.7_amd64.deb. Several tests write that path
        // out to replace the route set here, so the pattern cannot change without them.
        const QUrl url = http.base().resolved(QUrl(QStringLiteral("/malvory_%1_amd64.deb").arg(version)));
        // The announced size and the signature are passed on as given and need not match the bytes
        // served. A second call replaces the feed and leaves the older package's route in place.
        http.route(QStringLiteral("/appcast.json"), { 200, feed(version, url, announced, signature) });
        http.route(url.path(), { 200, served });
    }

    LinuxUpdater& make()
    {
        LinuxUpdater::Config config;
        config.feed
            = feedUrl.isEmpty() ? http.base().resolved(QUrl(QStringLiteral("/appcast.json"))) : feedUrl;
        config.publicKey = key.publicKey();
        // The version all tests compare with: 1.0.7, 1.0.8 and 2.0 are newer, 1.0.5 is older, and
        // 1.0.6 itself is no update.
        config.currentVersion = QStringLiteral("1.0.6");
        config.downloadFolder = folder();
        config.systemBus = QDBusConnection::connectToBus(address, QStringLiteral("updater-test-system"));
        config.networkModule = networkModule;
        // The user says yes at once, so a check the user asks for runs on to its end without a
        // further step in the test.
        config.offer = [this](const QString& latest, const QString&, std::function<void(bool)> answer) {
            offered << latest;
            answer(true);
        };
        config.tell = [this](const QString& text) { told << text; };
        // The two clocks are different classes, so one is cast to their common base to give the
        // expression a type. With the virtual clock time stands still until a test advances it.
        Scheduler& clock = virtualTime ? static_cast<Scheduler&>(virtualClock) : scheduler;
        updater = std::make_unique<LinuxUpdater>(clock, nullptr, delegate, config);
        // Set before any check can start, so no outcome is missed. A destroyed updater leaves its
        // outcomes in the list.
        updater->onOutcome = [this](LinuxUpdater::Outcome o) { outcomes << o; };
        return *updater;
    }
    // Two levels below the temporary folder and not made by the fixture, so that the tests can see
    // whether and how the updater creates it.
    QString folder() const { return home.path() + QStringLiteral("/cache/updates"); }
    // Hidden files count too; a partial download under a name with a leading dot would otherwise
    // go unnoticed.
    QStringList downloads() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    // True once the outcome has come at any time since the list was last cleared. To wait for the
    // same outcome a second time, clear the list first or count its entries.
    bool ended(LinuxUpdater::Outcome o)
    {
        // The wait holds this thread on purpose, so the watchdog is told to allow it for the
        // length of this function.
        UiWatchdog::Allow allow(*dog);
        return waitFor([&] {
            if (virtualTime) {
                // Tasks on the virtual clock run only when asked. Each look at the outcomes first
                // runs those that are due, without moving the time on.
                virtualClock.runPending();
            }
            return outcomes.contains(o);
        });
    }
    qsizetype feedReads() const { return http.targets().count(QStringLiteral("/appcast.json")); }

    QtScheduler scheduler;
    // The updater's timers on a virtual clock instead, for tests of its deadlines.
    SimScheduler virtualClock;
    bool virtualTime = false;
    QUrl feedUrl; // empty: the loopback server's
    LoopbackHttp http;
    QTemporaryDir home;
    TestKey key;
    // 8 bytes of header and 200000 letters make 200008 bytes. The ShortPackage case of FailureText
    // spells that number out, so the two have to change together.
    QByteArray package;
    RecordingDelegate delegate;
    // Not connected until offerPackageKit assigns it, which is how TearDown tells whether there is
    // anything to unregister.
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
    // This lets a background check go on from finding a version to downloading it, without asking
    // the user.
    u.setAutomaticDownloads(true);
    u.checkInBackground();
    ASSERT_TRUE(ended(Outcome::Verified)) << int(u.outcome());
    // The whole exchange with the shell: the version is announced first, and the install is handed
    // over after the package has passed the check.
    EXPECT_EQ(delegate.events, (QStringList { "found 1.0.7", "waiting" }));
    ASSERT_EQ(downloads().size(), 1);
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // Only the owner may enter the folder, so nobody else can put another file in the package's
    // place between the check and the install.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(packageKit.installs().isEmpty()); // nothing installs until the shell says so

    delegate.installNow();
    ASSERT_TRUE(ended(Outcome::Installed));
    ASSERT_EQ(packageKit.installs().size(), 1);
    // The expected path takes its file name from the path that was received, so this checks the
    // folder and that a single file was handed over. The name itself is left to the updater.
    EXPECT_EQ(packageKit.installs().first(),
        QStringList { folder() + "/" + QFileInfo(packageKit.installs().first().first()).fileName() });
    // The bytes as PackageKit read them at the moment of the call, which have to be those that
    // were signed.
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
    // One message for the whole run. The offer goes through its own callback and is not counted in
    // it.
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
    // The feed goes on announcing 200008 bytes. A cut of 1000 serves 199008 and a cut of -1000
    // serves 201008, so both fail by their size.
    QByteArray served = c.cut >= 0 ? package.left(package.size() - c.cut) : package + QByteArray(-c.cut, 'x');
    // Always made over the full package. With 1.0.5 as the signed version the bytes and the size
    // are right, and the version alone makes the signature fail.
    const QByteArray signature = key.sign(QString::fromUtf8(c.signedVersion), package);
    if (c.tamper) {
        // That byte was a 'p', so the contents really change while the size stays the same. Only
        // the signature can give it away.
        served[1000] = 'X';
    }
    serve("1.0.7", served, package.size(), signature);
    make().checkByUser();
    ASSERT_TRUE(ended(c.outcome)) << int(updater->outcome());
    EXPECT_TRUE(downloads().isEmpty());
    // The list holds every outcome so far, so this also rules out a package that counted as
    // verified before it was refused.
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
    // Only the feed was asked for, although the package was there to be had and its signature was
    // good.
    EXPECT_EQ(http.targets(), QStringList { "/appcast.json" });
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(LinuxUpdaterTest, FailedFeedChangesNothing)
{
    // The first check fails by the HTTP status. The second gets a good status and valid JSON, but
    // no address, length or signature.
    http.route(QStringLiteral("/appcast.json"), { 500, "oops" });
    make().checkInBackground();
    ASSERT_TRUE(ended(Outcome::FeedFailed));
    http.route(QStringLiteral("/appcast.json"), { 200, "{\"version\": \"9.0\"}" });
    updater->checkInBackground();
    {
        UiWatchdog::Allow allow(*dog);
        // Counts the outcomes instead of using ended, which would return at once because of the
        // FeedFailed left by the first check.
        ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
    }
    EXPECT_EQ(outcomes.last(), Outcome::FeedFailed);
    EXPECT_TRUE(delegate.events.isEmpty());
    // The folder is made only when there is something to download.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// Without the network module the user who asked is told that the updater cannot check, and why.
TEST_F(LinuxUpdaterTest, WithoutTheNetworkModuleTheUserIsToldWhy)
{
    // A good update is on offer, so the empty list of requests at the end shows that the updater
    // never got as far as asking.
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    // No such file is in the new temporary folder, so loading it has to fail.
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
    // Compared without waiting: when the module is missing, the check ends within the call itself.
    EXPECT_EQ(outcomes, (QList<Outcome> { Outcome::FeedFailed, Outcome::FeedFailed }));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(http.targets().isEmpty());
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST_F(LinuxUpdaterTest, WithoutPackageKitTheVerifiedPackageIsOfferedToTheUser)
{
    // No PackageKit is put on the bus here, so the check gets as far as a verified package and
    // then finds nobody to install it.
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::NoPackageKit));
    ASSERT_EQ(downloads().size(), 1);
    // The one file left is the package. Its full path has to be in the message, so that the user
    // can install it by hand.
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
    // Unlike a package that fails its check, one that was verified stays when only the install was
    // refused.
    EXPECT_EQ(downloads().size(), 1);
}

TEST_F(LinuxUpdaterTest, DownloadFolderMustBeAPrivateFolderOfOurs)
{
    ASSERT_TRUE(QDir().mkpath(home.path() + "/cache"));
    // The link leads to a real folder of the same user, so a look at its target would find nothing
    // wrong. It is refused because it is a link. The parent is made first, as a link cannot be
    // created in a folder that is missing.
    ASSERT_TRUE(QFile::link(home.path(), folder())); // a link where the folder should be
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::DownloadFailed));
    // The folder is looked at before the package is requested.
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
    // Only whether the feed can be read matters here. No key is involved, so the signature is
    // judged by its form and not by what it signs.
    EXPECT_EQ(UpdateFeed::read(QByteArray(GetParam().json)).has_value(), GetParam().valid);
}
// A signature in an acceptable form for the cases that are about something else, so that each
// fails for the reason in its name. ShortSignature brings its own.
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

// A feed announcing more than the updater ever downloads is refused before a byte of the package is
// fetched, and the user hears how large it is.
TEST_F(LinuxUpdaterTest, PackageAnnouncedLargerThanTheCapIsNeverFetched)
{
    // 2^30 bytes are the 1024 MB of the message. The package that is served stays small, so the
    // refusal can come only from the length in the feed.
    const qint64 gib = qint64(1) << 30;
    serve("1.0.7", package, gib, key.sign("1.0.7", package));
    make().checkByUser();
    ASSERT_TRUE(ended(Outcome::TooLarge)) << int(updater->outcome());
    EXPECT_EQ(http.targets(), QStringList { "/appcast.json" });
    // The user is not asked about an update that could not be downloaded anyway.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(told,
        QStringList {
            "Malvory 1.0.7 is announced as 1024 MB, more than the 256 MB an update may have, so it was "
            "not downloaded." });
    EXPECT_FALSE(updater->checking());
}

// Anonymous memory of this process, in bytes.
qint64 anonymousMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The line reads like "RssAnon:    1234 kB". The label's 8 characters are cut off, the blanks
    // trimmed and the first word taken, so this gives 1234 * 1024 = 1263616. Pages of a mapped
    // file are counted on another line, which is why a mapping does not show here.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) {
            return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    // Also reached when the system does not report such a line. The caller checks for a value
    // above 0 before it relies on it.
    return -1;
}

// Verifying the largest package allowed takes no copy of it into the process's memory: the check reads
// a mapping of the file. (A sparse file: nothing is written to disk.)
TEST(UpdateVerification, TheLargestPackageIsVerifiedWithoutCopyingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("large.deb")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Gives the empty file its full length without writing to it.
    ASSERT_EQ(::ftruncate(fd, UpdateFeed::maxPackage), 0);
    TestKey key;
    const qint64 before = anonymousMemory();
    ASSERT_GT(before, 0);
    std::atomic<bool> done = false;
    std::atomic<qint64> peak = before;
    // The verification keeps this thread busy, so a second one looks at the memory every
    // millisecond. Measuring only afterwards would miss a copy that was made and freed again in
    // between.
    std::thread sampler([&] {
        while (!done) {
            // Only this thread writes the peak while it runs, so reading it and then storing the
            // larger value loses nothing.
            peak = std::max(peak.load(), anonymousMemory());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool ok
        = UpdateFeed::verifyFile(key.publicKey(), QByteArray(64, 'x'), "1.0.7", fd, UpdateFeed::maxPackage);
    done = true;
    // The thread uses variables of this function, so it has to be finished before they are read
    // for the last time and go away.
    sampler.join();
    ::close(fd);
    EXPECT_FALSE(ok); // a signature of nothing
    // A copy would be the package's size, twice over; what stays is the sampler's and the loader's.
    EXPECT_LT(peak - before, UpdateFeed::maxPackage / 8) << (peak - before) / (1 << 20) << " MiB";
}

TEST(UpdateVerification, AFileIsVerifiedAsTheVersionALineFeedAndItsBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestKey key;
    const QByteArray package = QByteArray("!<arch>\n") + QByteArray(10000, 'p');
    QFile file(dir.filePath(QStringLiteral("p.deb")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(package), package.size());
    // QFile holds written bytes back in a buffer, while the check works on the descriptor. Without
    // the flush it could find a file shorter than the package.
    ASSERT_TRUE(file.flush());
    const int fd = file.handle();
    const QByteArray signature = key.sign("1.0.7", package);
    // The right values pass first, so the refusals after it can come only from the one value each
    // of them changes.
    EXPECT_TRUE(UpdateFeed::verifyFile(key.publicKey(), signature, "1.0.7", fd, package.size()));
    EXPECT_FALSE(UpdateFeed::verifyFile(key.publicKey(), signature, "1.0.8", fd, package.size()));
    // One byte short of the signed contents: even a missing last byte makes another message.
    EXPECT_FALSE(UpdateFeed::verifyFile(key.publicKey(), signature, "1.0.7", fd, package.size() - 1));
    // Announced longer than the file: refused, never read past its end.
    EXPECT_FALSE(UpdateFeed::verifyFile(key.publicKey(), signature, "1.0.7", fd, package.size() + 1));
}

// A server that answers a little and then next to nothing: the silence timeout never fires, so the
// transfer's own clock ends it, and the user who asks meanwhile hears what is going on and how it ends.
struct TrickleCase {
    const char* name;
    // Also decides which of the two routes is replaced below.
    bool feed; // the feed trickles; otherwise the package
    const char* busyText;
    LinuxUpdater::Outcome outcome;
    const char* endText;
};
class Trickle : public LinuxUpdaterTest, public ::testing::WithParamInterface<TrickleCase> { };
TEST_P(Trickle, TransferIsStoppedAndTheUserIsTold)
{
    const TrickleCase& c = GetParam();
    // Has to be set before make, which picks the clock. It spares the test a real minute of
    // waiting.
    virtualTime = true;
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    const QString trickling
        = c.feed ? QStringLiteral("/appcast.json") : QStringLiteral("/malvory_1.0.7_amd64.deb");
    LoopbackHttp::Answer slow;
    // The feed case needs a feed as its body, but what it announces does not matter because it
    // never arrives whole.
    slow.body
        = c.feed ? feed("1.0.7", http.base().resolved(QUrl("/p.deb")), 10, QByteArray(64, 'x')) : package;
    // One byte goes out and the rest is held back, so the transfer has begun and then stands
    // still.
    slow.sendFirst = 1;
    http.route(trickling, slow);
    LinuxUpdater& u = make();
    u.setAutomaticDownloads(true);
    u.checkInBackground();
    {
        UiWatchdog::Allow allow(*dog);
        // Waits until the slow request has reached the server, so that the user's check falls into
        // the transfer and not before it.
        ASSERT_TRUE(waitFor([&] { return http.targets().contains(trickling); }));
    }
    u.checkByUser(); // "Check now" while it trickles
    // The answer comes within the call, and the transfer under way goes on instead of a second one
    // being started.
    EXPECT_EQ(told, QStringList { QString::fromUtf8(c.busyText) });
    EXPECT_TRUE(u.checking());
    // One second past the minute. By then a single byte has arrived, far below the 64 KB a package
    // needs in that time.
    virtualClock.advance(61);
    ASSERT_TRUE(ended(c.outcome)) << int(u.outcome());
    // The check began in the background, where a failure is kept quiet. Because the user asked in
    // between, the end is told as well.
    EXPECT_EQ(told, (QStringList { QString::fromUtf8(c.busyText), QString::fromUtf8(c.endText) }));
    EXPECT_FALSE(u.checking());
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_FALSE(outcomes.contains(Outcome::Verified));
}
INSTANTIATE_TEST_SUITE_P(Updates, Trickle,
    ::testing::Values(TrickleCase { "Feed", true, "Malvory is already checking for updates.",
                          Outcome::FeedFailed, "Malvory's update feed did not arrive within a minute." },
        TrickleCase { "Package", false, "Malvory is already downloading version 1.0.7.", Outcome::TooSlow,
            "The update download was stopped: less than 64 KB arrived in a minute." }),
    [](const auto& info) { return std::string(info.param.name); });

// A download that brings enough every minute still has to end in time.
TEST_F(LinuxUpdaterTest, SteadyButEndlessDownloadEndsAtItsDeadline)
{
    virtualTime = true;
    // Adds 1 MiB to the usual package: 200008 + 1048576 = 1248584 bytes.
    const QByteArray large = package + QByteArray(qint64(1) << 20, 'l');
    serve("1.0.7", large, large.size(), key.sign("1.0.7", large));
    LoopbackHttp::Answer slow { 200, large };
    slow.sendFirst = 1;
    http.route(QStringLiteral("/malvory_1.0.7_amd64.deb"), slow);
    LinuxUpdater& u = make();
    // The deadline depends on the size of the package, so the number of rounds is taken from the
    // updater and not fixed here.
    const int minutes = int(LinuxUpdater::downloadDeadline(large.size()) / 60);
    // Guards the test itself: if the least allowed speed were enough to finish in time, the
    // deadline could never be seen.
    ASSERT_LT(LinuxUpdater::minBytesPerMinute * minutes, large.size()); // it never completes in time
    u.checkByUser();
    // Holds for the rest of the test, since the loop below waits in every round.
    UiWatchdog::Allow allow(*dog);
    ASSERT_TRUE(waitFor([&] { return u.downloadedBytes() == 1; })); // under way
    for (int minute = 0; minute < minutes; ++minute) {
        // Checked before each minute passes, so a deadline that strikes too early is reported with
        // the minute it came in.
        ASSERT_FALSE(outcomes.contains(Outcome::TimedOut)) << minute;
        // Just the least a minute may bring, so the rule against slow downloads never applies and
        // only the deadline is left to stop it.
        http.sendMore(LinuxUpdater::minBytesPerMinute);
        // The single byte sent at the start plus one portion for each round so far.
        const qint64 expected = 1 + LinuxUpdater::minBytesPerMinute * (minute + 1);
        // The bytes have to be counted before the clock moves on, or the minute would be judged
        // without them.
        ASSERT_TRUE(waitFor([&] { return u.downloadedBytes() == expected; })) << u.downloadedBytes();
        virtualClock.advance(60);
    }
    ASSERT_TRUE(ended(Outcome::TimedOut)) << int(u.outcome());
    // Shows that the deadline ended the download and not the rule about too little in a minute.
    EXPECT_FALSE(outcomes.contains(Outcome::TooSlow));
    EXPECT_EQ(told.last(),
        QStringLiteral("The update download was stopped: it was not done after %1 minutes.").arg(minutes));
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_FALSE(u.checking());
}

// Plain http is allowed on 127.0.0.1 alone, and on every hop: a redirect to another loopback address
// is refused before anything is asked of it.
struct RedirectCase {
    const char* name;
    // Also decides which route answers with the redirect; the other one is served as usual.
    bool feed; // the feed is redirected; otherwise the package
    LinuxUpdater::Outcome outcome;
    const char* text; // %1: where the redirect led
};
class Redirect : public LinuxUpdaterTest, public ::testing::WithParamInterface<RedirectCase> { };
TEST_P(Redirect, ToAnotherHostOverPlainHttpIsRefused)
{
    const RedirectCase& c = GetParam();
    // On Linux the whole 127 range is loopback, but elsewhere this address may not be set up, and
    // then the test is skipped.
    LoopbackHttp other(QHostAddress(QStringLiteral("127.0.0.2")));
    if (!other.listening()) {
        GTEST_SKIP() << "127.0.0.2 cannot be listened on here";
    }
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    const QString moved
        = c.feed ? QStringLiteral("/appcast.json") : QStringLiteral("/malvory_1.0.7_amd64.deb");
    const QUrl target = other.base().resolved(QUrl(moved));
    // The other host serves the same, so that following the redirect would go through.
    other.route(QStringLiteral("/appcast.json"),
        { 200,
            feed("1.0.7", other.base().resolved(QUrl("/malvory_1.0.7_amd64.deb")), package.size(),
                key.sign("1.0.7", package)) });
    other.route(QStringLiteral("/malvory_1.0.7_amd64.deb"), { 200, package });
    LoopbackHttp::Answer redirect;
    redirect.status = 302;
    redirect.location = target.toEncoded();
    // Replaces what serve set for this path, so it must come after it.
    http.route(moved, redirect);
    make().checkByUser();
    ASSERT_TRUE(ended(c.outcome)) << int(updater->outcome());
    // Not even a connection that asks for something is made: the address is judged before the
    // redirect is followed.
    EXPECT_TRUE(other.targets().isEmpty());
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_TRUE(packageKit.installs().isEmpty());
    // The full address the redirect led to is filled in, so the user can see where it would have
    // gone.
    EXPECT_EQ(told.last(), QString::fromUtf8(c.text).arg(target.toString()));
}
INSTANTIATE_TEST_SUITE_P(Updates, Redirect,
    ::testing::Values(
        RedirectCase { "Feed", true, Outcome::FeedFailed,
            "Malvory's update feed was redirected to %1, which it does not read updates from." },
        RedirectCase { "Package", false, Outcome::RedirectRefused,
            "The update download was redirected to %1, which Malvory does not download from." }),
    [](const auto& info) { return std::string(info.param.name); });

// Each failure says what failed.
struct FailureCase {
    const char* name;
    const char* path; // the route answered otherwise; none: the feed's server is gone
    LoopbackHttp::Answer answer;
    LinuxUpdater::Outcome outcome;
    const char* text; // the start of what the user is told
};
class FailureText : public LinuxUpdaterTest, public ::testing::WithParamInterface<FailureCase> { };
TEST_P(FailureText, SaysWhatFailed)
{
    const FailureCase& c = GetParam();
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    if (c.path) {
        http.route(QString::fromUtf8(c.path), c.answer);
    } else {
        // Port 0 lets the system choose a free one. The number is read while the socket still
        // listens, and the socket closes at the end of this block, so the connection is refused.
        QTcpServer closed; // a port that was just free: nothing answers there
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        feedUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.json").arg(closed.serverPort()));
    }
    // Comes after the branches above because make reads feedUrl.
    make().checkByUser();
    ASSERT_TRUE(ended(c.outcome)) << int(updater->outcome());
    ASSERT_FALSE(told.isEmpty());
    // Only the beginning is compared. For a feed that cannot be reached, the reason after the
    // colon depends on the system.
    EXPECT_TRUE(told.last().startsWith(QString::fromUtf8(c.text))) << told.last().toStdString();
    EXPECT_TRUE(downloads().isEmpty());
}
// The oversized feed is 70 * 1024 = 71680 bytes against a limit of 65536. The short package has
// just the 8 bytes of its first line, which the message sets against the announced 200008.
INSTANTIATE_TEST_SUITE_P(Updates, FailureText,
    ::testing::Values(FailureCase { "UnreachableFeed", nullptr, {}, Outcome::FeedFailed,
                          "Malvory could not reach its update feed: " },
        FailureCase { "GarbageFeed", "/appcast.json", { 200, "<rss/>" }, Outcome::FeedFailed,
            "Malvory's update feed could not be read: it is not an update announcement." },
        FailureCase { "OversizedFeed", "/appcast.json", { 200, QByteArray(70 * 1024, ' ') },
            Outcome::FeedFailed, "Malvory's update feed is larger than 64 KB, so it was not read." },
        FailureCase { "RefusedFeed", "/appcast.json", { 403, "no" }, Outcome::FeedFailed,
            "Malvory's update feed could not be read: its server answered with HTTP status 403." },
        FailureCase { "RefusedPackage", "/malvory_1.0.7_amd64.deb", { 404, "gone" }, Outcome::DownloadFailed,
            "The update could not be downloaded: its server answered with HTTP status 404." },
        FailureCase { "ShortPackage", "/malvory_1.0.7_amd64.deb", { 200, "!<arch>\n" }, Outcome::WrongSize,
            "The downloaded update was 8 bytes, not the 200008 its feed announced, and was deleted." }),
    [](const auto& info) { return std::string(info.param.name); });

// A verified package that waits does not stop later checks from reading the feed: a release withdrawn
// since is no longer offered and its file goes; a newer one takes its place.
struct LaterFeedCase {
    const char* name;
    // 1.0.6 is the version already running, so offering it means that 1.0.7 was withdrawn.
    const char* version; // what the feed offers at the later check
    LinuxUpdater::Outcome outcome;
    const char* event; // the shell's last news
    bool waits; // a verified package waits afterwards
};
class LaterCheck : public LinuxUpdaterTest, public ::testing::WithParamInterface<LaterFeedCase> { };
TEST_P(LaterCheck, ReadsTheFeedAgain)
{
    const LaterFeedCase& c = GetParam();
    FakePackageKit packageKit(true);
    offerPackageKit(packageKit);
    serve("1.0.7", package, package.size(), key.sign("1.0.7", package));
    LinuxUpdater& u = make();
    u.setAutomaticDownloads(true);
    u.checkInBackground();
    ASSERT_TRUE(ended(Outcome::Verified));
    ASSERT_EQ(downloads().size(), 1);
    // Copied now because the delegate overwrites it when a newer package is handed over.
    const std::function<void()> installFirst = delegate.installNow;
    // Otherwise the wait below would be met by the Verified of the first check.
    outcomes.clear();

    const QString version = QString::fromUtf8(c.version);
    // The version at its end tells this package from the first, so the contents show which of the
    // two was installed.
    const QByteArray later = package + version.toUtf8();
    serve(version, later, later.size(), key.sign(version, later));
    u.checkInBackground();
    ASSERT_TRUE(ended(c.outcome)) << int(u.outcome());
    // One read for each check: the waiting package did not keep the second from asking.
    EXPECT_EQ(feedReads(), 2);
    EXPECT_EQ(delegate.events.last(), QString::fromUtf8(c.event));
    // In both cases the file of 1.0.7 is gone. With a newer version the one file left is that
    // version's.
    ASSERT_EQ(downloads().size(), c.waits ? 1 : 0);
    outcomes.clear();
    installFirst(); // the shell runs the install it kept for the first package
    if (c.waits) {
        // The function kept from the first package installs whatever waits when it is called,
        // which by now is the newer package. The shell may thus hold on to an old one without
        // bringing back a release that was replaced.
        ASSERT_TRUE(ended(Outcome::Installed));
        ASSERT_EQ(packageKit.contents().size(), 1);
        EXPECT_EQ(packageKit.contents().first(), later);
    } else {
        EXPECT_TRUE(outcomes.isEmpty()); // nothing is left to install, and nothing is asked
    }
}
INSTANTIATE_TEST_SUITE_P(Updates, LaterCheck,
    ::testing::Values(LaterFeedCase { "Withdrawn", "1.0.6", Outcome::NoUpdate, "none", false },
        LaterFeedCase { "Replaced", "1.0.8", Outcome::Verified, "waiting", true }),
    [](const auto& info) { return std::string(info.param.name); });

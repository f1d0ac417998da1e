#pragma once

#include "network_access.h"
#include "platform/port/updater.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;
class SystemLog;

// The updater's feed: one JSON object naming the newest package,
//     {"version": "1.0.7", "url": "https://.../malvory_1.0.7_amd64.deb", "length": 1234567,
//      "edSignature": "<base64 Ed25519 signature>"}
// The signature covers the UTF-8 version text, a line feed, then the package's bytes, so that a
// package cannot be offered under another version than the one it was signed for.
struct UpdateOffer {
    QString version;
    QUrl package;
    qint64 length = 0;
    QByteArray signature; // 64 bytes
};

namespace UpdateFeed {
// The largest package the updater downloads; a feed announcing a larger one is refused before
// anything is fetched (docs/running.md).
inline constexpr qint64 maxPackage = qint64(256) << 20;
// Reads a feed; none when it is not one (a field missing or of the wrong kind, a version that is not
// one, an address that is neither https nor http on 127.0.0.1, a size that is not a whole number
// of at least 1, a signature that is not 64 bytes of base64). The size is not held to maxPackage
// here, so that the updater can say why it refuses a larger one.
std::optional<UpdateOffer> read(const QByteArray& json);
// Whether signature is key's Ed25519 signature of the version text, a line feed and package.
bool verify(const QByteArray& publicKey, const QByteArray& signature, const QString& version,
    const QByteArray& package);
// The same for the first length bytes of the file open at fd, which are mapped read-only rather
// than read: Ed25519 signs the message as a whole, so it must lie in memory in one piece, and a
// mapping of the file takes it from the page cache instead of copying it into the heap. The version
// text and line feed lie in one page of their own just before the mapping. False when the file is
// shorter than length.
bool verifyFile(
    const QByteArray& publicKey, const QByteArray& signature, const QString& version, int fd, qint64 length);
// Addresses an update may come from: https, or http on the loopback host with a port (a test feed).
bool allowedAddress(const QUrl& url);
} // namespace UpdateFeed

// The information list installed with the program, read once; a missing or unreadable list gives an
// empty one (no key: no updater).
class LinuxUpdateFramework final : public UpdateFramework {
public:
    // Where the list lies: beside the installed program (../share/malvory), else in the build tree.
    static QString defaultInfoPath(const QString& programFile);

    LinuxUpdateFramework(Scheduler& scheduler, SystemLog* log, QString programFile, QString currentVersion,
        QString infoPath = {});
    UpdateInfo info() const override;
    std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) override;

private:
    Scheduler& m_scheduler;
    SystemLog* m_log;
    QString m_programFile;
    QString m_currentVersion;
    QString m_infoPath;
    mutable std::optional<UpdateInfo> m_info;
};

// Reads the feed, downloads a newer package into a private folder, verifies it against the signing
// key before anything else touches it, and hands it to PackageKit on the system bus; where there is
// no PackageKit the user is told where the verified package lies. Main thread; nothing waits.
class LinuxUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    struct Config {
        QUrl feed;
        QByteArray publicKey; // 32 bytes
        QString currentVersion;
        QString downloadFolder; // made with mode 0700 when missing; refused unless ours and private
        std::optional<QDBusConnection> systemBus; // none: the system's bus, when it is first needed
        QString networkModule; // the network module to load; empty: the one beside the program
        // The updater's own window: offers latest (with the running version), answer(true) installs.
        std::function<void(const QString& latest, const QString& current, std::function<void(bool)> answer)>
            offer;
        // Tells the user something after a check they asked for, or where a package waits.
        std::function<void(const QString& text)> tell;
    };
    // How the last piece of work ended, for the log and tests.
    enum class Outcome {
        None,
        FeedFailed,
        NoUpdate,
        Offered,
        TooLarge, // announced larger than UpdateFeed::maxPackage: not downloaded
        DownloadFailed,
        RedirectRefused,
        TooSlow,
        TimedOut,
        WrongSize,
        BadSignature,
        NotNewer,
        Verified,
        HandedToPackageKit,
        Installed,
        InstallFailed,
        NoPackageKit,
    };

    LinuxUpdater(Scheduler& scheduler, SystemLog* log, UpdaterDelegate& delegate, Config config);
    ~LinuxUpdater() override;

    void start() override;
    void checkByUser() override;
    void checkInBackground() override;
    bool checking() const override { return m_busy; }
    bool automaticChecks() const override { return m_automaticChecks; }
    void setAutomaticChecks(bool on) override;
    bool automaticDownloads() const override { return m_automaticDownloads; }
    void setAutomaticDownloads(bool on) override { m_automaticDownloads = on; }
    bool sendsSystemProfile() const override { return false; }
    void setSendsSystemProfile(bool) override { } // no profile is ever sent
    void setUserAgent(const QString& text) override { m_userAgent = text; }

    Outcome outcome() const { return m_outcome; }
    // A download must bring at least this much (or the rest of the package) in every minute, and end
    // within downloadDeadline(); a feed must arrive within feedDeadline seconds.
    static constexpr qint64 minBytesPerMinute = 64 * 1024;
    static constexpr double feedDeadline = 60;
    // Five minutes and a second per 64 KiB, in whole minutes.
    static double downloadDeadline(qint64 length)
    {
        return 60 * std::ceil((300 + double(length) / (64 * 1024)) / 60);
    }
    // Bytes of the package under way, for tests.
    qint64 downloadedBytes() const { return m_received; }
    // Called with every outcome as it happens.
    std::function<void(Outcome)> onOutcome;

private:
    void check(bool byUser);
    NetworkAccess* network(QString* error);
    void feedArrived(const NetworkEnd& end, const QByteArray& body, bool byUser);
    void offerAgain(bool byUser);
    void takeChunk(const QByteArray& chunk, bool byUser);
    void download(const UpdateOffer& offer, bool byUser);
    void downloadEnded(const NetworkEnd& end, bool byUser);
    void measureRate(bool byUser);
    void stopDownload(Outcome outcome, const QString& text, bool byUser);
    void downloaded(bool byUser);
    void verified(bool ok, bool byUser);
    void install();
    void installWithPackageKit(const QString& path);
    // Logs text, tells it to the user when they asked for the work (or asked while it ran), and
    // ends with outcome.
    void fail(Outcome outcome, const QString& text, bool byUser);
    void finish(Outcome outcome, const QString& userText = {});
    void stopClocks();
    void discardDownload();
    QString privateFolder();

    Scheduler& m_scheduler;
    SystemLog* m_log;
    UpdaterDelegate& m_delegate;
    Config m_config;
    // Loaded at the first check; its access manager is a child of the updater.
    std::unique_ptr<NetworkAccess> m_network;
    std::unique_ptr<NetworkTransfer> m_transfer; // the feed or package under way
    QString m_userAgent = QStringLiteral("Malvory");
    bool m_started = false;
    bool m_automaticChecks = true;
    bool m_automaticDownloads = false;
    bool m_busy = false;
    // What the work under way is, told to a user who asks while it runs; they are then told how it
    // ends as well.
    QString m_activity;
    bool m_watched = false;
    quint64 m_timer = 0;
    bool m_hasTimer = false;
    // The bounds of the transfer under way: its deadline and its per-minute rate.
    quint64 m_deadline = 0;
    quint64 m_rateTimer = 0;
    bool m_hasClocks = false;
    qint64 m_receivedAtLastMinute = 0;
    Outcome m_outcome = Outcome::None;
    // The download under way or verified.
    std::optional<UpdateOffer> m_offer;
    QString m_file;
    int m_fd = -1;
    qint64 m_received = 0;
    bool m_ready = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

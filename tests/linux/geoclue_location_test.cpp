#include "bar/pump.h"
#include "platform/linux/geoclue_location.h"
#include "private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The parts of GeoClue2 a client meets: the manager hands out one client, the client reports one
// location after Start unless told to refuse or keep silent.
class FakeLocation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Location")
    Q_PROPERTY(double Latitude MEMBER latitude)
    Q_PROPERTY(double Longitude MEMBER longitude)
public:
    double latitude = 52.5200;
    double longitude = 13.4050;
};

class FakeClient : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Client")
    Q_PROPERTY(QString DesktopId MEMBER desktopId)
    Q_PROPERTY(uint RequestedAccuracyLevel MEMBER accuracy)
public:
    QString desktopId;
    uint accuracy = 0;
    bool refuse = false;
    bool silent = false;
    int starts = 0;
    int stops = 0;
    // As GeoClue, whose Start waits for the desktop's agent to allow it: a Stop before then leaves
    // the client started once Start is through.
    int startTakesMs = 0;
    bool started = false;
    int startsAnswered = 0;

public Q_SLOTS:
    void Start(const QDBusMessage& message)
    {
        ++starts;
        if (refuse || desktopId.isEmpty()) {
            message.setDelayedReply(true);
            QDBusConnection(QStringLiteral("fake-geoclue"))
                .send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed")));
            return;
        }
        if (startTakesMs > 0) {
            message.setDelayedReply(true);
            QTimer::singleShot(startTakesMs, this, [this, message] {
                started = true;
                ++startsAnswered;
                QDBusConnection(QStringLiteral("fake-geoclue")).send(message.createReply());
            });
            return;
        }
        started = true;
        if (!silent) {
            QTimer::singleShot(0, this, [this] {
                Q_EMIT LocationUpdated(
                    QDBusObjectPath("/"), QDBusObjectPath("/org/freedesktop/GeoClue2/Location/1"));
            });
        }
    }
    void Stop()
    {
        ++stops;
        started = false;
    }

Q_SIGNALS:
    void LocationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation);
};

class FakeManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
public:
    int answerAfterMs = 0; // a slow service answers later
    int asked = 0;
    int answered = 0;

public Q_SLOTS:
    QDBusObjectPath GetClient(const QDBusMessage& message)
    {
        ++asked;
        const QDBusObjectPath client("/org/freedesktop/GeoClue2/Client/1");
        if (answerAfterMs == 0) {
            ++answered;
            return client;
        }
        message.setDelayedReply(true);
        QTimer::singleShot(answerAfterMs, this, [this, message, client] {
            ++answered;
            QDBusConnection(QStringLiteral("fake-geoclue"))
                .send(message.createReply(QVariant::fromValue(client)));
        });
        return {};
    }
};

// A private bus standing in for the system bus, with the fake service on a connection of its own.
class GeoClueTest : public ::testing::Test {
protected:
    QProcess daemon;
    QString address;
    FakeManager manager;
    FakeClient client;
    FakeLocation location;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        address = QString::fromUtf8(startPrivateBus(daemon));
        ASSERT_FALSE(address.isEmpty()) << "the private bus did not start";
    }
    void TearDown() override
    {
        // A call the bus has already handed over (the client's Stop, sent on the way out) waits as
        // an event for the fake objects; deleted undelivered after its connection, it crashes. Once
        // the objects are unregistered no call reaches them, and what waits is delivered here.
        QDBusConnection(QStringLiteral("fake-geoclue"))
            .unregisterObject(QStringLiteral("/org/freedesktop/GeoClue2"), QDBusConnection::UnregisterTree);
        QCoreApplication::sendPostedEvents();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-geoclue"));
        QDBusConnection::disconnectFromBus(QStringLiteral("geoclue-user"));
        QDBusConnection::disconnectFromBus(QStringLiteral("spoofer"));
        stopPrivateBus(daemon, address);
    }
    void serve()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-geoclue"));
        ASSERT_TRUE(bus.isConnected());
        const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
            | QDBusConnection::ExportAllProperties;
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/GeoClue2/Manager"), &manager, all));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/GeoClue2/Client/1"), &client, all));
        ASSERT_TRUE(
            bus.registerObject(QStringLiteral("/org/freedesktop/GeoClue2/Location/1"), &location, all));
        ASSERT_TRUE(bus.registerService(GeoClueLocation::service));
    }
    QDBusConnection user() { return QDBusConnection::connectToBus(address, QStringLiteral("geoclue-user")); }

    // One request; what it answered, if it answered within the wait.
    std::optional<std::optional<Coordinate>> ask(
        GeoClueLocation& geo, double metres = 3000, int waitMs = 10000)
    {
        std::optional<std::optional<Coordinate>> answer;
        geo.requestOnce(metres, [&](std::optional<Coordinate> place) { answer = place; });
        pumpUntil([&] { return answer.has_value(); }, waitMs);
        return answer;
    }
};

TEST_F(GeoClueTest, TheServicesFirstLocationAnswersAndTheClientIsStopped)
{
    serve();
    GeoClueLocation geo(user());
    const auto answer = ask(geo);
    ASSERT_TRUE(answer && *answer);
    EXPECT_DOUBLE_EQ((*answer)->latitude, 52.52);
    EXPECT_DOUBLE_EQ((*answer)->longitude, 13.405);
    EXPECT_EQ(client.desktopId, QStringLiteral("malvory"));
    EXPECT_EQ(client.accuracy, 4u) << "three kilometres is GeoClue's city level";
    EXPECT_TRUE(pumpUntil([&] { return client.stops == 1; }));
}

TEST_F(GeoClueTest, RefusedOrMissingServiceAnswersNothing)
{
    {
        GeoClueLocation noService(user());
        const auto answer = ask(noService);
        ASSERT_TRUE(answer) << "no service: the answer comes at once, not after the wait";
        EXPECT_FALSE(*answer);
    }
    serve();
    client.refuse = true;
    GeoClueLocation geo(user());
    const auto answer = ask(geo);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(client.starts, 1);
}

// Another program on the bus cannot pass its own signal off as the service's.
TEST_F(GeoClueTest, LocationSignalsFromOtherSendersAreIgnored)
{
    serve();
    client.silent = true;
    GeoClueLocation geo(user(), 1500);
    std::optional<std::optional<Coordinate>> answer;
    geo.requestOnce(3000, [&](std::optional<Coordinate> place) { answer = place; });
    ASSERT_TRUE(pumpUntil([&] { return client.starts == 1; }));

    QDBusConnection spoofer = QDBusConnection::connectToBus(address, QStringLiteral("spoofer"));
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/GeoClue2/Client/1"),
        QStringLiteral("org.freedesktop.GeoClue2.Client"), QStringLiteral("LocationUpdated"));
    fake << QVariant::fromValue(QDBusObjectPath("/"))
         << QVariant::fromValue(QDBusObjectPath("/org/freedesktop/GeoClue2/Location/1"));
    ASSERT_TRUE(spoofer.send(fake));

    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "the spoofed signal was taken for the service's";
}

// The service hands out its client only after the request has given up: that client is never
// started, and a request made meanwhile is answered from a start of its own.
TEST_F(GeoClueTest, AClientHandedOutAfterTheGiveUpIsNotStarted)
{
    serve();
    manager.answerAfterMs = 1000;
    GeoClueLocation geo(user(), 200);
    const auto answer = ask(geo);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    ASSERT_TRUE(pumpUntil([&] { return manager.answered == 1; }));
    pumpUntil([] { return false; }, 300); // the late answer's follow-up calls, if any
    EXPECT_EQ(client.starts, 0) << "started after the give-up";
}

// The service's Start goes through only after the request has given up (the agent took long to
// allow it): the client that was started then is stopped, not left running.
TEST_F(GeoClueTest, AStartThatGoesThroughAfterTheGiveUpIsStopped)
{
    serve();
    client.startTakesMs = 1000;
    GeoClueLocation geo(user(), 200);
    const auto answer = ask(geo);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    ASSERT_TRUE(pumpUntil([&] { return client.startsAnswered == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return !client.started; })) << "the client runs on after the give-up";
}

} // namespace

#include "geoclue_location_test.moc"

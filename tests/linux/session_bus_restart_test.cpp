/*
 * Checks that the shell's D-Bus users survive the death of the session bus. The fixture runs a
 * private dbus-daemon, which the tests kill and start again at an unchanged address.
 * SessionBusKeeper notices the loss, connects again and passes the new connection to the callbacks
 * given to onReconnect, which hand it to the notification, badge and idle-inhibit objects.
 * Connections named "outside" play other programs by sending signals, and a steered fake plays the
 * screensaver.
 */
#include "platform/linux/linux_dbus_ports.h"
#include "platform/linux/linux_distributed_notifications.h"
#include "platform/linux/linux_launcher_entries.h"
#include "platform/linux/session_bus.h"
#include "steered_bus.h"
#include "ui_watchdog.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A session bus that the test stops and starts again at the same address, as when the user's bus
// daemon restarts, with an application's desktop entry for badges.
class SessionBusRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        // The process id and a random number keep parallel runs off each other's bus. The bare
        // name is stored beside the full address because startBusAt adds the "unix:abstract="
        // prefix itself.
        name = QStringLiteral("malvory-restart-%1-%2")
                   .arg(::getpid())
                   .arg(QRandomGenerator::global()->generate(), 0, 16);
        address = "unix:abstract=" + name;
        ASSERT_TRUE(startBusAt(daemon, name));
        ASSERT_TRUE(data.isValid());
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDown relies on that difference.
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QDir(data.path()).mkpath("applications");
        mailEntry = data.path() + "/applications/mail.desktop";
        QFile f(mailEntry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Mail\nExec=true\n");
    }
    void TearDown() override
    {
        // Qt keeps connections by name for the whole process, so without this a later test asking
        // for "shell-before" would be given this test's dead connection.
        for (const QString& n : std::as_const(names)) {
            QDBusConnection::disconnectFromBus(n);
        }
        stopPrivateBus(daemon, address);
        if (!oldData.isNull()) {
            qputenv("XDG_DATA_HOME", oldData);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }

    QDBusConnection connect(const QString& n)
    {
        names << n;
        return QDBusConnection::connectToBus(address, n);
    }
    // The desktop's screensaver: on the bus again after each start, as its own program would be.
    void serveScreensaver(const QString& n, SteeredService& saver)
    {
        // The local handle may go out of scope: the named connection stays open until TearDown. A
        // failed ASSERT leaves only this helper, not the calling test.
        QDBusConnection bus = connect(n);
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
    }
    void postFilm(QDBusConnection& bus, const QString& command)
    {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/malvory/DistributedNotifications"),
            QStringLiteral("org.malvory.DistributedNotifications"), QStringLiteral("Posted"));
        m << QStringLiteral("malvory.film.switcher") << true << command;
        bus.send(m);
    }
    void sendBadge(QDBusConnection& bus, qint64 count)
    {
        QDBusMessage m
            = QDBusMessage::createSignal("/com/example/mail", "com.canonical.Unity.LauncherEntry", "Update");
        // The count travels in a variant, so its C++ type picks the D-Bus type: qint64 is sent as
        // a 64-bit integer.
        m << QStringLiteral("application://mail.desktop")
          << QVariantMap { { "count", count }, { "count-visible", true } };
        bus.send(m);
    }

    QProcess daemon;
    QString name;
    QString address;
    QStringList names;
    QTemporaryDir data;
    QByteArray oldData;
    QString mailEntry;
};

} // namespace

TEST_F(SessionBusRestart, TheShellListensAndInhibitsAgainOnTheNewBus)
{
    // Answers on the UI thread: the shell asks without waiting, so nothing here needs another one.
    const auto inhibit = [](const QDBusMessage& m) -> SteeredService::Reply {
        // The cookie must be a uint, since Inhibit returns an unsigned 32-bit value; a plain 7
        // would go out as a signed one.
        return m.member() == "Inhibit" ? SteeredService::Reply { { QVariant::fromValue(uint(7)) } }
                                       : SteeredService::Reply {};
    };
    // Two fakes keep two call lists, so after.calls() holds nothing from the old bus.
    SteeredService before(inhibit);
    SteeredService after(inhibit);
    serveScreensaver("saver-before", before);
    QDBusConnection outside = connect("outside-before");

    // The keeper is declared first and so destroyed last, after the objects its callbacks capture
    // by reference.
    SessionBusKeeper keeper(connect("shell-before"), address);
    LinuxDistributedNotifications center(keeper.connection());
    keeper.onReconnect(&center, [&](QDBusConnection bus) { center.setBus(bus); });
    LinuxLauncherEntries entries(keeper.connection());
    keeper.onReconnect(&entries, [&](QDBusConnection bus) { entries.setBus(bus); });
    LinuxIdleInhibitor inhibitor(keeper.connection(), QDBusConnection(QString()));
    keeper.onReconnect(&inhibitor, [&](QDBusConnection bus) { inhibitor.setSessionBus(bus); });

    QStringList film;
    // An empty notification would add "" to film, so the exact list comparisons also catch an
    // unexpected clearing.
    center.observe(QStringLiteral("malvory.film.switcher"),
        [&](const std::optional<QString>& o) { film << o.value_or(QString()); });
    ASSERT_TRUE(inhibitor.inhibit(QStringLiteral("film")));
    ASSERT_TRUE(waitFor([&] { return inhibitor.held(); }));
    // The daemon passes a broadcast signal only to connections whose match rules it already has,
    // so the subscriptions must be in place before anything is posted.
    settle(keeper.connection());
    postFilm(outside, "next");
    sendBadge(outside, 3);
    const QString key = QDir::cleanPath(mailEntry);
    ASSERT_TRUE(
        waitFor([&] { return film == QStringList { "next" } && entries.badges()->value(key) == "3"; }));

    // The bus daemon ends and a new one starts at the same address.
    daemon.kill();
    // QProcess refuses to start while its process still runs, so the old daemon must be gone
    // before startBusAt reuses the object.
    daemon.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return !keeper.connection().isConnected(); }));
    EXPECT_FALSE(inhibitor.held()) << "the screensaver's inhibition went with the bus";
    UiWatchdog dog;
    {
        // Starting the daemon blocks this thread for up to 30 seconds in startBusAt's loop alone;
        // the scope exempts the test's own waiting and ends before the wait for the keeper.
        UiWatchdog::Allow allow(dog);
        ASSERT_TRUE(startBusAt(daemon, name));
        serveScreensaver("saver-after", after);
    }
    ASSERT_TRUE(waitFor([&] { return keeper.connection().isConnected(); }));

    // Inhibited again, listening again: without a restart of the shell.
    ASSERT_TRUE(waitFor([&] { return inhibitor.held(); }));
    // The test calls inhibit only once, so this single call with the reason "film" is the
    // inhibitor renewing its request.
    EXPECT_EQ(after.calls(), QStringList({ "Inhibit(Malvory,film)" }));
    // The lambda ends the watchdog's exemption as soon as the connection is ready, while still
    // initialising a type that has no default constructor.
    QDBusConnection outsideAgain = [&] {
        UiWatchdog::Allow allow(dog);
        QDBusConnection bus = connect("outside-after");
        settle(keeper.connection());
        return bus;
    }();
    EXPECT_EQ(entries.badges()->value(key), QString()) << "what was said on the old bus is gone";
    // "previous" and 5 differ from the earlier "next" and 3, so leftover state cannot satisfy the
    // checks.
    postFilm(outsideAgain, "previous");
    sendBadge(outsideAgain, 5);
    EXPECT_TRUE(waitFor([&] {
        return film == QStringList({ "next", "previous" });
    })) << film.join(' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return entries.badges()->value(key) == "5"; }));
}

// A standing connection costs the keeper no wake: it looks for the bus only from the moment the
// connection ends until it is back, each time the daemon goes.
TEST_F(SessionBusRestart, TheKeeperLooksForTheBusOnlyWhileItIsGone)
{
    SessionBusKeeper keeper(connect("shell-before"), address);
    ASSERT_TRUE(keeper.connection().isConnected());
    EXPECT_FALSE(keeper.checking());
    // The second round shows that the search starts again after a successful reconnection.
    for (int restart = 0; restart < 2; ++restart) {
        daemon.kill();
        daemon.waitForFinished();
        ASSERT_TRUE(waitFor([&] { return keeper.checking(); })) << "restart " << restart;
        EXPECT_FALSE(keeper.connection().isConnected());
        ASSERT_TRUE(startBusAt(daemon, name));
        ASSERT_TRUE(waitFor([&] { return keeper.connection().isConnected(); })) << "restart " << restart;
        // Checked without waiting: the search must already be over when the connection is seen to
        // be up.
        EXPECT_FALSE(keeper.checking()) << "restart " << restart;
    }
}

/*
 * Checks how a badge's text becomes a number, how a rise of that number makes a background
 * application's button flash, and how counts sent over D-Bus become badges. The flash tests change
 * the map of a simulated source, which the bar manager sees only at its next read, so they run the
 * virtual clock until the source's read counter moves. The launcher-entry tests talk to a private
 * dbus-daemon, wait for its signals to arrive and are skipped where there is no such program. A
 * source has to be in the platform before the bars start, and must outlast their use of it.
 */
#include "bar_test_support.h"
#include "private_bus.h"

#include "main/bar/tasks/badges.h"
#include "platform/linux/linux_launcher_entries.h"
#include "platform/sim/sim_badge_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

// The digits 0 to 9 are joined across other text, so "1 of 2" gives 12. A label that holds
// something but yields no number, or one beyond 64 bits, counts as 1, and an empty one as 0. A
// numeral of another script is not skipped: beside a 4 it makes the whole label 1.
TEST(BadgeNumber, CountsTheNumeralsOfALabel)
{
    const struct {
        const char* label;
        qint64 count;
    } cases[] = {
        { "3", 3 },
        { "12 new", 12 },
        { "", 0 },
        { "new", 1 },
        { "•", 1 },
        { "1 of 2", 12 },
        { "99999999999999999999", 1 }, // beyond 64 bits
        { "9223372036854775807", 9223372036854775807LL },
        { "\xd9\xa3", 1 }, // Arabic-Indic three: a numeral, but not 0 to 9
        { "\xe2\x85\xab", 1 }, // Roman twelve
        { "4\xd9\xa3", 1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Badges::number(QString::fromUtf8(c.label)), c.count) << c.label;
    }
}

struct BadgeFlashTest : SimBarTest {
    SimBadgeSource source;
    qint32 mail = 0;
    qint32 editor = 0;

    BadgeFlashTest()
    {
        sim.platform().badgeSource = &source;
        mail = appWith("Mail", "Inbox");
        editor = appWith("Editor", "notes");
        sim.world().setFrontmost(editor);
    }

    // Replaces all the source's badges; null means no badge at all. The map is keyed by the
    // application's path, while the manager's flashes are asked for by bundle identifier.
    void setMail(const char* badge)
    {
        source.current.clear();
        if (badge) {
            source.current.insert("/Applications/Mail.app", QString::fromUtf8(badge));
        }
    }
    bool mailFlashes() const { return manager->isFlashing("com.example.Mail"); }
    // Runs the heartbeat until the next badge read; returns the virtual time of that read.
    double readNext()
    {
        const int before = source.reads;
        // At most 10 s of virtual time, so a source that is no longer read fails the check below
        // instead of looping for ever. The steps make the returned time up to 0.1 s late.
        for (int i = 0; i < 100 && source.reads == before; ++i) {
            sim.scheduler().advance(0.1);
        }
        EXPECT_GT(source.reads, before);
        return sim.scheduler().now();
    }
};

TEST_F(BadgeFlashTest, ARiseInTheBackgroundFlashesForTenSeconds)
{
    setMail("3");
    startBars();
    EXPECT_TRUE(mailFlashes()) << "the first read finds no earlier badge";
    auto buttons = taskButtons(manager->primary());
    // Mail was added first, so its button is number 0.
    ASSERT_EQ(buttons.size(), 2);
    ASSERT_TRUE(buttons[0]->notificationBadge());
    EXPECT_EQ(buttons[0]->notificationBadge()->text(), QStringLiteral("3"));
    EXPECT_TRUE(buttons[0]->isFlashingLook());

    sim.scheduler().advance(10.5);
    EXPECT_FALSE(mailFlashes());

    // Table of later reads: the badge before, after, and whether the application flashes.
    const struct {
        const char* before;
        const char* after;
        bool flashes;
    } cases[] = {
        { "3", "5", true },
        { "5", "3", false },
        { "5", nullptr, false },
        { nullptr, "new", true },
        { "new", "2", true },
        { "2", "2", false },
    };
    for (const auto& c : cases) {
        setMail(c.before);
        readNext();
        // Reading the starting badge can itself be a rise, as from none to "new", and its flash
        // must not pass for one of the step under test. "new" to "2" flashes because the number
        // goes from 1 to 2.
        manager->clearFlash("com.example.Mail");
        setMail(c.after);
        readNext();
        EXPECT_EQ(mailFlashes(), c.flashes)
            << (c.before ? c.before : "-") << " to " << (c.after ? c.after : "-");
        manager->clearFlash("com.example.Mail");
    }
}

TEST_F(BadgeFlashTest, ReadsAreThrottledAndFrontmostNeverFlashes)
{
    startBars();
    const int reads = source.reads;
    sim.scheduler().advance(2.0);
    EXPECT_EQ(source.reads, reads) << "no second read within 3 s";

    sim.world().setFrontmost(mail);
    // The rise to 4 is read while Mail is in front: it starts no flash but is remembered, so the 5
    // further down is a rise from 4.
    setMail("4");
    const double first = readNext();
    EXPECT_GT(first, 3.0);
    EXPECT_FALSE(mailFlashes());

    // Two rises some seconds apart: the flash ends 10 s after the second.
    sim.world().setFrontmost(editor);
    setMail("5");
    readNext();
    ASSERT_TRUE(mailFlashes());
    setMail("6");
    const double second = readNext();
    // Goes to 9.8 s after the second rise. Reads are at least 3 s apart, so a flash still timed
    // from the first rise would be over by now.
    sim.scheduler().advance(second + 9.8 - sim.scheduler().now());
    EXPECT_TRUE(mailFlashes());
    sim.scheduler().advance(0.4);
    EXPECT_FALSE(mailFlashes());
}

TEST_F(BadgeFlashTest, AFailedReadKeepsTheBadgesAndStartsNoFlash)
{
    setMail("3");
    startBars();
    // Ends the flash of the first read, so one seen at the end could only come from the reads in
    // between.
    manager->clearFlash("com.example.Mail");
    source.failing = true;
    readNext();
    EXPECT_EQ(manager->badges().value("/Applications/Mail.app"), QStringLiteral("3"));
    ASSERT_TRUE(taskButtons(manager->primary())[0]->notificationBadge());
    source.failing = false;
    // Had the failed read counted as no badges, this one would be a rise from 0 to 3 and flash.
    readNext();
    EXPECT_FALSE(mailFlashes()) << "the badge never went away";
}

TEST_F(BadgeFlashTest, ClickingTheButtonEndsTheFlash)
{
    setMail("3");
    startBars();
    ASSERT_TRUE(mailFlashes());
    taskButtons(manager->primary())[0]->clicked();
    sim.scheduler().advance(0.5);
    EXPECT_FALSE(mailFlashes());
    // The click ends the flash and leaves the badge. The buttons are fetched again because the row
    // may have been remade meanwhile.
    ASSERT_TRUE(taskButtons(manager->primary())[0]->notificationBadge());
    EXPECT_FALSE(taskButtons(manager->primary())[0]->isFlashingLook());
}

// ---- The launcher-entry signals on a private session bus ----

namespace {

// The address stays empty where dbus-daemon is not installed; the tests look at that before they
// connect.
struct PrivateSessionBus {
    QProcess daemon;
    QString address;
    PrivateSessionBus()
    {
        if (!QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
            address = QString::fromUtf8(startPrivateBus(daemon));
        }
    }
    ~PrivateSessionBus() { stopPrivateBus(daemon, address); }
};

// Sends just the properties given, so an update can be partial: a count alone leaves the
// visibility sent earlier as it was.
void sendUpdate(QDBusConnection& bus, const QString& uri, const QVariantMap& properties)
{
    QDBusMessage signal
        = QDBusMessage::createSignal("/com/example/mail", "com.canonical.Unity.LauncherEntry", "Update");
    signal << uri << properties;
    bus.send(signal);
}

} // namespace

struct LauncherEntryTest : SimBarTest {
    PrivateSessionBus bus;
    QTemporaryDir data;
    // Read as a member initialiser, and so before the constructor's body changes the variable.
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QString mailEntry;

    LauncherEntryTest()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QDir(data.path()).mkpath("applications");
        mailEntry = data.path() + "/applications/mail.desktop";
        QFile f(mailEntry);
        f.open(QIODevice::WriteOnly);
        f.write("[Desktop Entry]\nType=Application\nName=Mail\nExec=true\n");
    }
    ~LauncherEntryTest() override
    {
        // Null means the variable was not set, so it is removed again for the tests that follow in
        // this process.
        if (oldData.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", oldData);
        }
    }
};

TEST_F(LauncherEntryTest, ACountSentOnTheBusShowsOnTheTaskButtonAndARiseFlashes)
{
    if (bus.address.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    QDBusConnection listener = QDBusConnection::connectToBus(bus.address, "badges-listener");
    QDBusConnection sender = QDBusConnection::connectToBus(bus.address, "badges-sender");
    {
        LinuxLauncherEntries entries(listener);
        // D-Bus keeps no signals for late subscribers, so the subscription has to stand before the
        // first update is sent.
        settle(listener);
        sim.platform().badgeSource = &entries;
        SimAppSpec spec;
        spec.name = "Mail";
        spec.bundleIdentifier = "mail";
        // The badge's key is the path of the desktop entry; the same path here ties it to the task
        // button.
        spec.bundlePath = mailEntry;
        const qint32 mail = sim.world().addApp(spec);
        window(mail, "Inbox");
        const qint32 editor = appWith("Editor", "notes");
        sim.world().setFrontmost(mail);

        sendUpdate(
            sender, "application://mail.desktop", { { "count", qint64(3) }, { "count-visible", true } });
        sendUpdate(sender, "application://../../etc/passwd.desktop",
            { { "count", qint64(9) }, { "count-visible", true } });
        ASSERT_TRUE(waitFor([&] { return entries.badges()->contains(QDir::cleanPath(mailEntry)); }));
        EXPECT_EQ(entries.badges()->size(), 1);
        startBars();
        auto buttons = taskButtons(manager->primary());
        ASSERT_FALSE(buttons.isEmpty());
        ASSERT_TRUE(buttons[0]->notificationBadge());
        EXPECT_EQ(buttons[0]->notificationBadge()->text(), QStringLiteral("3"));
        EXPECT_FALSE(manager->isFlashing("mail")) << "in front when it rose";

        sim.world().setFrontmost(editor);
        sendUpdate(sender, "application://mail.desktop", { { "count", qint64(4) } });
        ASSERT_TRUE(waitFor([&] { return entries.badges()->value(QDir::cleanPath(mailEntry)) == "4"; }));
        // Past the 3 s between two badge reads, so the manager has read the 4.
        sim.scheduler().advance(3.5);
        EXPECT_TRUE(manager->isFlashing("mail"));

        sendUpdate(sender, "application://mail.desktop", { { "count-visible", false } });
        ASSERT_TRUE(waitFor([&] { return entries.badges()->isEmpty(); }));
        // The manager goes before the source it reads, and the platform's pointer is cleared
        // before the block destroys that source.
        manager.reset();
        flushDeletes();
        sim.platform().badgeSource = nullptr;
    }
    QDBusConnection::disconnectFromBus("badges-listener");
    QDBusConnection::disconnectFromBus("badges-sender");
}

// An application that quits (its connection closes) without clearing its count loses its badge; a
// count another application sent stays.
TEST_F(LauncherEntryTest, TheBadgeOfAnApplicationThatQuitGoes)
{
    if (bus.address.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    {
        QFile f(data.path() + "/applications/notes.desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Notes\nExec=true\n");
    }
    QDBusConnection listener = QDBusConnection::connectToBus(bus.address, "quit-badges-listener");
    // Each application has a connection of its own, since a badge goes when the connection that
    // sent it closes.
    QDBusConnection mail = QDBusConnection::connectToBus(bus.address, "quit-badges-mail");
    QDBusConnection notes = QDBusConnection::connectToBus(bus.address, "quit-badges-notes");
    {
        LinuxLauncherEntries entries(listener);
        settle(listener);
        sendUpdate(mail, "application://mail.desktop", { { "count", qint64(3) }, { "count-visible", true } });
        sendUpdate(
            notes, "application://notes.desktop", { { "count", qint64(1) }, { "count-visible", true } });
        ASSERT_TRUE(waitFor([&] { return entries.badges()->size() == 2; }));
        mail = QDBusConnection(QString()); // the last hold on it: disconnecting closes it
        QDBusConnection::disconnectFromBus("quit-badges-mail");
        // No update announces the end: the closed connection alone takes the badge away.
        ASSERT_TRUE(waitFor([&] { return entries.badges()->size() == 1; }));
        EXPECT_EQ(entries.badges()->keys(),
            QStringList({ QDir::cleanPath(data.path() + "/applications/notes.desktop") }));
    }
    QDBusConnection::disconnectFromBus("quit-badges-listener");
    QDBusConnection::disconnectFromBus("quit-badges-notes");
}

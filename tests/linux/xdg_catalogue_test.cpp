#include "ui_watchdog.h"

#include "platform/sim/sim_scheduler.h"
#include "platform/x11/desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// A followed catalogue over folders of the test's own, its settling on a virtual clock. The worker
// and the folder watches are real: what they deliver is waited for, bounded.
struct FollowedCatalogue : ::testing::Test {
    QTemporaryDir tmp;
    SimScheduler scheduler;
    std::unique_ptr<XdgCatalogue> catalogue;

    QString home() const { return tmp.path() + QStringLiteral("/data/applications"); }
    QString system() const { return tmp.path() + QStringLiteral("/usr/share/applications"); }

    static QString entry(const QString& name, const QString& extra = {})
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\n%2").arg(name, extra);
    }
    static QString write(const QString& path, const QString& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    QString install(const QString& folder, const QString& name, const QString& extra = {}) const
    {
        return write(folder + u'/' + name + QStringLiteral(".desktop"), entry(name, extra));
    }

    void follow(QStringList folders = {})
    {
        catalogue = std::make_unique<XdgCatalogue>(
            nullptr, folders.isEmpty() ? QStringList { home(), system() } : folders);
        catalogue->follow(scheduler);
    }
    QStringList names() const
    {
        QStringList out;
        for (const InstalledApp& app : catalogue->installedApplications()) {
            out << app.name;
        }
        return out;
    }
    // Waits until a change the watches reported has been taken in (its read is due on the virtual
    // clock), then lets it settle and waits for its read.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.scheduledCount() > 0; }, 5000));
        const int before = catalogue->reads();
        scheduler.advance(XdgCatalogue::settleSeconds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->reads() > before; }, 5000));
        QCoreApplication::processEvents(); // the watches follow the read
    }
};

} // namespace

// The catalogue, two thousand entries with their icons, is read while the UI thread goes on: asking
// does not wait for the read, and once it has arrived every entry is there, each icon in hand.
TEST_F(FollowedCatalogue, IsReadWithoutHoldingUpTheUiThread)
{
    const QString iconPath = tmp.path() + QStringLiteral("/icon.png");
    QImage(16, 16, QImage::Format_ARGB32).save(iconPath);
    for (int i = 0; i < 2000; ++i) {
        install(system(), QStringLiteral("App %1").arg(i, 4, 10, QChar(u'0')),
            QStringLiteral("Icon=") + iconPath);
    }
    UiWatchdog dog;
    int told = 0;
    follow();
    catalogue->observeChanges([&told] { ++told; });
    // At once, from what is held: nothing yet, or the whole read, never a part of one.
    const qsizetype early = catalogue->installedApplications().size();
    EXPECT_TRUE(early == 0 || early == 2000) << early;

    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 20000));
    const QList<InstalledApp> apps = catalogue->installedApplications();
    ASSERT_EQ(apps.size(), 2000);
    EXPECT_EQ(apps.first().name, QStringLiteral("App 0000"));
    EXPECT_EQ(apps.last().name, QStringLiteral("App 1999"));
    // The icon was read with the entries: it is there without its file.
    ASSERT_TRUE(QFile::remove(iconPath));
    EXPECT_EQ(catalogue->icon(apps[500].path).size(), QSize(16, 16));
    EXPECT_EQ(catalogue->reads(), 1);
}

// Fifty entries written at once, as an install does, are read once, when they have settled; an
// entry removed is gone after the next settling.
TEST_F(FollowedCatalogue, InstallsAndRemovalsAreReadOnceTheyHaveSettled)
{
    install(system(), QStringLiteral("Editor"));
    follow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->loaded(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList { QStringLiteral("Editor") });

    QStringList paths;
    for (int i = 0; i < 50; ++i) {
        paths << install(system(), QStringLiteral("Tool %1").arg(i, 2, 10, QChar(u'0')));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.scheduledCount() > 0; }, 5000));
    QTest::qWait(100); // every report of the watches is in, at this same virtual moment
    scheduler.advance(XdgCatalogue::settleSeconds - 0.1);
    QTest::qWait(50);
    EXPECT_EQ(catalogue->reads(), 1) << "not read before the changes have settled";
    EXPECT_EQ(names().size(), 1);
    scheduler.advance(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().size() == 51; }, 5000));
    EXPECT_EQ(catalogue->reads(), 2) << "one read for the whole install";

    ASSERT_TRUE(QFile::remove(paths[7]));
    settle();
    EXPECT_EQ(names().size(), 50);
    EXPECT_FALSE(names().contains(QStringLiteral("Tool 07")));
    EXPECT_FALSE(catalogue->isApplication(paths[7]));
}

// Changes that never rest (a program rewriting its entry again and again) are read all the same,
// at the latest after the longest wait.
TEST_F(FollowedCatalogue, ChangesThatNeverRestAreReadAfterTheLongestWait)
{
    install(system(), QStringLiteral("Busy"));
    follow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->loaded(); }, 5000));
    QCoreApplication::processEvents();
    // A watch of the test's own tells when the system has reported each change.
    QFileSystemWatcher seen({ system() });
    int reports = 0;
    QObject::connect(&seen, &QFileSystemWatcher::directoryChanged, [&reports] { ++reports; });
    double waited = 0;
    for (int i = 0; catalogue->reads() == 1 && waited < XdgCatalogue::maxWaitSeconds + 1; ++i) {
        const int before = reports;
        install(system(), QStringLiteral("Busy %1").arg(i));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports > before; }, 5000));
        QTest::qWait(20);
        scheduler.advance(XdgCatalogue::settleSeconds / 2);
        waited += XdgCatalogue::settleSeconds / 2;
        QTest::qWait(20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->reads() == 2; }, 5000));
    EXPECT_GE(waited, XdgCatalogue::maxWaitSeconds - XdgCatalogue::settleSeconds)
        << "each change waited again";
    EXPECT_LE(waited, XdgCatalogue::maxWaitSeconds + XdgCatalogue::settleSeconds);
}

// A folder of applications that does not exist yet (no program installed for the user alone, a
// data folder made later) is followed from the nearest folder above it; once it appears, its own
// entries and those of its subfolders are.
TEST_F(FollowedCatalogue, AFolderMadeLaterIsFollowed)
{
    struct Case {
        const char* name;
        QString folder; // below the temporary folder
        QString above; // the nearest folder above it that exists
    };
    const Case cases[] = {
        { "parent there", QStringLiteral("/data/applications"), QStringLiteral("/data") },
        { "nothing above there", QStringLiteral("/later/share/applications"), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tmp.path() + c.folder;
        QDir().mkpath(tmp.path() + QStringLiteral("/data"));
        follow({ folder, system() });
        ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue->loaded(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(names().isEmpty());
        // What else changes in the folder above (the recently-used list beside a missing
        // ~/.local/share/applications) is not read for.
        EXPECT_TRUE(catalogue->watched().contains(tmp.path() + c.above));
        write(tmp.path() + c.above + QStringLiteral("/recently-used.xbel"), QStringLiteral("<xbel/>"));
        QTest::qWait(200);
        EXPECT_EQ(scheduler.scheduledCount(), 0);

        install(folder, QStringLiteral("First"));
        settle();
        EXPECT_EQ(names(), QStringList { QStringLiteral("First") });
        EXPECT_TRUE(catalogue->watched().contains(folder));

        // The new folder itself is watched now, and a subfolder made in it.
        install(folder + QStringLiteral("/vendor"), QStringLiteral("Second"));
        settle();
        EXPECT_EQ(names(), (QStringList { QStringLiteral("First"), QStringLiteral("Second") }));
        EXPECT_EQ(
            catalogue->installedApplications().last().bundleIdentifier, QStringLiteral("vendor-Second"));

        catalogue.reset();
        QDir(tmp.path() + QStringLiteral("/data")).removeRecursively();
        QDir(tmp.path() + QStringLiteral("/later")).removeRecursively();
    }
}

// An entry written after the folders were read but before they are watched (an install while the
// shell starts) is read all the same.
TEST_F(FollowedCatalogue, AnInstallBetweenTheReadAndItsWatchesIsNotLost)
{
    install(system(), QStringLiteral("Early"));
    follow();
    // The read is held by the worker; its watches are set from the event loop, which has not run.
    while (!catalogue->loaded()) {
        QThread::msleep(1);
    }
    install(system(), QStringLiteral("Between"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.scheduledCount() > 0; }, 5000));
    scheduler.advance(XdgCatalogue::settleSeconds);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return names() == (QStringList { QStringLiteral("Between"), QStringLiteral("Early") });
        },
        5000));
}

// A catalogue nobody follows (a report) reads its folders when first asked, and keeps that read.
TEST_F(FollowedCatalogue, ACatalogueNotFollowedReadsWhenAsked)
{
    install(system(), QStringLiteral("Viewer"));
    XdgCatalogue alone(nullptr, { system() });
    EXPECT_EQ(alone.installedApplications().size(), 1);
    install(system(), QStringLiteral("Later"));
    EXPECT_EQ(alone.installedApplications().size(), 1);
    alone.reload();
    EXPECT_EQ(alone.installedApplications().size(), 2);
    EXPECT_TRUE(alone.watched().isEmpty());
}

// A window's application is matched against the catalogue even when the window comes before the
// first read has arrived: the match waits for that read rather than missing the entry.
TEST_F(FollowedCatalogue, AWindowSeenBeforeTheFirstReadIsStillMatched)
{
    install(system(), QStringLiteral("Term"), QStringLiteral("StartupWMClass=XTerm"));
    follow();
    const std::optional<DesktopEntry> e
        = catalogue->matchWindowClass(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, QStringLiteral("Term"));
}

// Read ahead, the catalogue answers the first question from that read, whether it has arrived or
// not: the same entries as a catalogue read when asked, and the window's class matched.
TEST_F(FollowedCatalogue, ACatalogueReadAheadAnswersFromThatRead)
{
    install(system(), QStringLiteral("Term"), QStringLiteral("StartupWMClass=XTerm"));
    install(home(), QStringLiteral("Viewer"));
    XdgCatalogue ahead(nullptr, { home(), system() });
    ahead.readAhead();
    const std::optional<DesktopEntry> e
        = ahead.matchWindowClass(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->name, QStringLiteral("Term"));
    XdgCatalogue asked(nullptr, { home(), system() });
    EXPECT_EQ(ahead.installedApplications(), asked.installedApplications());
    EXPECT_EQ(ahead.reads(), 1);
    // Followed from then on, as the shell does: the first full read follows.
    ahead.follow(scheduler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.reads() == 2; }, 5000));
    EXPECT_EQ(ahead.installedApplications(), asked.installedApplications());
}

// A catalogue that goes while its read ahead still runs waits for that read, which writes into it.
TEST_F(FollowedCatalogue, ACatalogueGoingWhileItReadsAheadEndsCleanly)
{
    for (int i = 0; i < 200; ++i) {
        install(system(), QStringLiteral("App%1").arg(i));
    }
    for (int i = 0; i < 20; ++i) {
        XdgCatalogue ahead(nullptr, { system() });
        ahead.readAhead();
    }
    XdgCatalogue last(nullptr, { system() });
    last.readAhead();
    EXPECT_EQ(last.installedApplications().size(), 200);
}

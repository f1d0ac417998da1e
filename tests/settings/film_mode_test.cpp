/*
 * Tests the text commands that other programs of the same user send to the shell in film mode,
 * first as plain parsing and then from end to end. The parsing tests hand texts straight to
 * FilmCommands and compare the result with a table. The others start the bar manager on a
 * simulated desktop, switch the commands on with Entry::prepareApplication, post a notification
 * and run the simulated scheduler. What came of it is then read from the simulated world, the
 * event tap or the bar's own widgets. The fixture starts only the bar, so a test has to prepare
 * the application before it sends anything.
 */
#include "main/app/app_delegate.h"
#include "main/app/entry.h"
#include "main/bar/bar_manager.h"
#include "main/bar/previews/preview.h"
#include "main/bar/taskbar.h"
#include "main/settings/film_commands.h"
#include "main/snap/snapper.h"
#include "main/start/start_controller.h"
#include "platform/sim/sim_desktop.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Becomes the last part of the test's name. Googletest takes only letters, digits and underscores
// there and no name twice in a suite, so the name fields of the tables below have to keep to that.
const auto byName = [](const auto& info) { return std::string(info.param.name); };
using FilmCommands::Chord;
using FilmCommands::StartCommand;
using FilmCommands::StartVerb;

// The shell on a simulated desktop with two applications, film mode's commands installed.
class FilmShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The applications and windows are in place before the bar manager starts, and its queued
        // work is run at the end, so a test begins with a bar that has handled its start.
        sim.install();
        // The colon in the name is deliberate: a command such as "Ed: Pro:left" finds the
        // application only when the text is split at its last colon.
        editor = sim.world().addApp(
            { .name = QStringLiteral("Ed: Pro"), .bundleIdentifier = QStringLiteral("com.example.ed") });
        firstEditorWindow = window(editor, "draft", Rect(300, 200, 500, 400));
        window(editor, "notes", Rect(320, 220, 500, 400));
        viewer = sim.world().addApp(
            { .name = QStringLiteral("Viewer"), .bundleIdentifier = QStringLiteral("com.example.viewer") });
        window(viewer, "photo", Rect(100, 100, 400, 300));
        BarManager::shared().start();
        sim.scheduler().runPending();
    }
    void TearDown() override
    {
        // The bar goes first, and then the objects it left to deleteLater are deleted by hand,
        // because no event loop runs between tests to do it. The shell hooks and the activation
        // policy outlive the fixture and would otherwise carry over into the next test.
        BarManager::shared().stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FilmCommands::shell = {};
        setActivationPolicy(ActivationPolicy::Regular);
    }
    quint32 window(qint32 pid, const char* title, Rect frame)
    {
        SimWindowSpec spec;
        spec.title = QString::fromUtf8(title);
        spec.frame = frame;
        return sim.world().addWindow(pid, spec);
    }
    // A program of the user's posts a command; the shell handles it on its main queue.
    void send(const char* name, const QString& object)
    {
        // Posting alone only queues the command. Without the run after it a test would look at the
        // desktop before anything had happened.
        sim.distributedNotifications().postFromOtherProgram(QString::fromUtf8(name), object);
        sim.scheduler().runPending();
    }
    std::optional<Rect> frameOf(quint32 wid) { return sim.world().window(wid)->frame; }
    // Needs a bar to exist: value(0) of an empty list is null, and the start controller is asked
    // of it directly.
    StartController* start() { return BarManager::shared().bars().value(0)->startCtl(); }
    // The window of pid that comes first in the bar manager's list.
    quint32 firstListed(qint32 pid)
    {
        // The manager's list is the outer loop, so its order decides and not the order in which
        // the world made the windows. The two sides are matched by their element; 0 means that no
        // window of pid is listed.
        for (const WinItemRef& item : BarManager::shared().listWindows(true)) {
            for (quint32 wid : sim.world().windowsOf(pid)) {
                if (sim.world().window(wid)->element == item->el) {
                    return wid;
                }
            }
        }
        return 0;
    }

    SimDesktop sim;
    qint32 editor = 0;
    qint32 viewer = 0;
    quint32 firstEditorWindow = 0;
};

} // namespace

struct ChordCase {
    const char* name;
    const char* text;
    // Without a value the text has to be refused.
    std::optional<Chord> chord;
};
class FilmChord : public ::testing::TestWithParam<ChordCase> { };
TEST_P(FilmChord, NameChoosesTheKeyAndTheCountMustBeAnInteger)
{
    EXPECT_EQ(FilmCommands::chord(QString::fromUtf8(GetParam().text)), GetParam().chord);
}
// The count is what follows the last colon, so "cmdgrave:x:4" still gives key 50 with count 4.
// Names that are not known fall back to key 48. A count out of range is bounded, not refused: -3
// becomes 0 and the twenty nines become 50. Text that is no whole number gives no chord at all.
INSTANTIATE_TEST_SUITE_P(FilmMode, FilmChord,
    ::testing::Values(ChordCase { "Grave", "cmdgrave:2", Chord { 50, 2 } },
        ChordCase { "NewWindow", "cmdnext:1", Chord { 45, 1 } },
        ChordCase { "TabByDefault", "anything:3", Chord { 48, 3 } },
        ChordCase { "ColonInTheName", "cmdgrave:x:4", Chord { 50, 4 } },
        ChordCase { "Signed", "tab:+2", Chord { 48, 2 } },
        ChordCase { "NegativeIsNone", "tab:-3", Chord { 48, 0 } },
        ChordCase { "HugeIsBounded", "tab:99999999999999999999", Chord { 48, 50 } },
        ChordCase { "EmptyCount", "tab:", std::nullopt }, ChordCase { "NoColon", "cmdgrave", std::nullopt },
        ChordCase { "NotAnInteger", "tab:2.5", std::nullopt },
        ChordCase { "SignOnly", "tab:-", std::nullopt }),
    byName);

struct MoveCase {
    const char* name;
    const char* numbers;
    std::optional<Rect> rect;
};
class FilmMove : public ::testing::TestWithParam<MoveCase> { };
TEST_P(FilmMove, TakesExactlyFourNumbers)
{
    const std::optional<Rect> r = FilmCommands::moveRect(QString::fromUtf8(GetParam().numbers));
    // An assertion that ends the test, since the comparisons below read the expected rectangle and
    // may do so only if both sides have one.
    ASSERT_EQ(r.has_value(), GetParam().rect.has_value());
    if (r) {
        // The first and the last number stand for the order of all four: "10,20,300,400" must give
        // x 10 and height 400.
        EXPECT_EQ(r->origin.x, GetParam().rect->origin.x);
        EXPECT_EQ(r->size.height, GetParam().rect->size.height);
    }
}
// Pieces that are empty or no number are dropped before the count is taken, so ",10,,20,300,400,"
// and "10,20,300,400,wide" both come to four. Five numbers are refused, not cut down to the first
// four.
INSTANTIATE_TEST_SUITE_P(FilmMode, FilmMove,
    ::testing::Values(MoveCase { "Four", "10,20,300,400", Rect(10, 20, 300, 400) },
        MoveCase { "EmptyPiecesDropped", ",10,,20,300,400,", Rect(10, 20, 300, 400) },
        MoveCase { "ExtraWordDropped", "10,20,300,400,wide", Rect(10, 20, 300, 400) },
        MoveCase { "Fractions", "10.5,20,300,400.25", Rect(10.5, 20, 300, 400.25) },
        MoveCase { "Three", "10,20,300", std::nullopt }, MoveCase { "Five", "1,2,3,4,5", std::nullopt },
        MoveCase { "NotFinite", "inf,2,3,4", std::nullopt }),
    byName);

TEST(FilmMode, StartTextsAndZoneNamesMatchExactly)
{
    // Here the text is cut at the first colon, unlike the application commands, so what is typed
    // may hold colons itself. "type:" is a valid command with empty text, while "type" without the
    // colon is none. Upper and lower case are told apart for verbs and for zones.
    EXPECT_EQ(FilmCommands::startCommand("open"), (StartCommand { StartVerb::open, {} }));
    EXPECT_EQ(FilmCommands::startCommand("type:a:b"), (StartCommand { StartVerb::type, "a:b" }));
    EXPECT_EQ(FilmCommands::startCommand("type:"), (StartCommand { StartVerb::type, "" }));
    EXPECT_FALSE(FilmCommands::startCommand("Open"));
    EXPECT_FALSE(FilmCommands::startCommand("type"));
    EXPECT_EQ(FilmCommands::zoneNamed("bottomRight"), SnapZone::bottomRight);
    EXPECT_FALSE(FilmCommands::zoneNamed("Left"));
    EXPECT_FALSE(FilmCommands::zoneNamed("leftThird"));
}

TEST_F(FilmShellTest, SnapPutsTheApplicationsFirstWindowIntoTheZone)
{
    Entry::prepareApplication(true);
    // Asked of the snapper and not written out as numbers, so the test holds whatever the zone's
    // exact geometry is.
    const Rect expected = Snapper::shared().rect(SnapZone::left, 0);
    // Taken before the command is sent, because the list may be in another order once the
    // application has come to the front.
    const quint32 target = firstListed(editor);
    ASSERT_NE(target, 0u);
    send("malvory.film.snap", "Ed: Pro:left"); // the name holds a ":" itself
    EXPECT_EQ(frameOf(target), expected);
    // The editor has two windows. This picks the one that was not the target and checks that it
    // stayed out of the zone.
    EXPECT_NE(frameOf(target == firstEditorWindow ? sim.world().windowsOf(editor).last() : firstEditorWindow),
        expected);
    EXPECT_EQ(sim.world().frontmost(), editor);
    EXPECT_EQ(Snapper::shared().assistMenu(), nullptr); // no snap assist offered

    // "Right" is no zone because of its capital letter, and no application is called "Nobody".
    // Neither may move the window out of the left half.
    send("malvory.film.snap", "Ed: Pro:Right");
    send("malvory.film.snap", "Nobody:right");
    EXPECT_EQ(frameOf(target), expected);
}

TEST_F(FilmShellTest, MovePlacesTheWindowByFourNumbers)
{
    Entry::prepareApplication(true);
    // The empty piece and the word are dropped, which leaves 40, 50, 600 and 450.
    send("malvory.film.move", "Viewer:40,50,600,,450,big");
    const quint32 photo = sim.world().windowsOf(viewer).value(0);
    EXPECT_EQ(frameOf(photo), Rect(40, 50, 600, 450));
    EXPECT_EQ(sim.world().frontmost(), viewer);
    // Three numbers are no rectangle, so the window keeps the frame of the command before.
    send("malvory.film.move", "Viewer:1,2,3");
    EXPECT_EQ(frameOf(photo), Rect(40, 50, 600, 450));
}

TEST_F(FilmShellTest, RaiseBringsTheNamedApplicationForward)
{
    Entry::prepareApplication(true);
    send("malvory.film.raise", "Viewer");
    EXPECT_EQ(sim.world().frontmost(), viewer);
    send("malvory.film.raise", "Ed: Pro");
    EXPECT_EQ(sim.world().frontmost(), editor);
    // Names are compared with their case. The editor is in front at this point, so a match of
    // "viewer" would show.
    send("malvory.film.raise", "viewer");
    EXPECT_EQ(sim.world().frontmost(), editor);
}

TEST_F(FilmShellTest, StartOpensFillsAndCloses)
{
    Entry::prepareApplication(true);
    ASSERT_NE(start(), nullptr);
    send("malvory.film.start", "open");
    EXPECT_TRUE(start()->panel()->isVisible());
    send("malvory.film.start", "open"); // an open menu stays open
    EXPECT_TRUE(start()->panel()->isVisible());
    // "Vie" begins the name of the Viewer application. Beside the text in the field, a selected
    // row shows that the menu acted on what was typed.
    send("malvory.film.start", "type:Vie");
    EXPECT_EQ(start()->search()->text(), "Vie");
    EXPECT_GE(start()->selectedRow(), 0);
    send("malvory.film.start", "close");
    EXPECT_FALSE(start()->panel()->isVisible());
}

TEST_F(FilmShellTest, PreviewShowsTheNamedApplicationsStripAndHidesIt)
{
    Entry::prepareApplication(true);
    Taskbar* bar = BarManager::shared().bars().value(0);
    ASSERT_NE(bar, nullptr);
    send("malvory.film.preview", "Viewer");
    EXPECT_TRUE(bar->previews()->isVisible());
    // "hide" is taken as an order here and not as the name of an application.
    send("malvory.film.preview", "hide");
    EXPECT_FALSE(bar->previews()->isVisible());
    // Sent while the strip is hidden, so that one shown for an unknown name would be noticed.
    send("malvory.film.preview", "Nobody");
    EXPECT_FALSE(bar->previews()->isVisible());
}

TEST_F(FilmShellTest, KeysHoldCommandAndPressTheKeySlowly)
{
    Entry::prepareApplication(true);
    // Forgets what the start recorded, and the times below are counted from t0, so the expected
    // list does not depend on how the fixture got here.
    sim.eventTap().clearRecords();
    const double t0 = sim.scheduler().now();
    send("malvory.film.keys", "cmdgrave:2");
    // Longer than the whole sequence, which ends after 3.3 seconds.
    sim.scheduler().advance(5);
    QStringList posted;
    for (const SimEventTap::Record& r : sim.eventTap().records()) {
        if (r.outcome == SimEventTap::Outcome::Posted) {
            posted << QStringLiteral("%1 %2%3 %4")
                          .arg(r.at - t0)
                          .arg(r.event.type == InputType::KeyDown ? "down " : "up ")
                          .arg(r.event.keyCode)
                          .arg(r.event.flags ? "cmd" : "-");
        }
    }
    // Command, key 55, goes down at once and is held. The first press follows after 0.5 seconds,
    // the second 1 second later, and Command is let go 1.8 seconds after that: 0.5 + 1 + 1.8 =
    // 3.3. All events but that last release carry the command flag.
    EXPECT_EQ(posted,
        (QStringList { "0 down 55 cmd", "0.5 down 50 cmd", "0.5 up 50 cmd", "1.5 down 50 cmd",
            "1.5 up 50 cmd", "3.3 up 55 -" }));
}

TEST_F(FilmShellTest, CommandsOfAnotherUserDoNothing)
{
    Entry::prepareApplication(true);
    for (const auto& [name, object] :
        { std::pair { "malvory.film.raise", "Viewer" }, std::pair { "malvory.film.snap", "Ed: Pro:left" },
            std::pair { "malvory.film.start", "open" }, std::pair { "malvory.film.keys", "tab:1" } }) {
        // Posted without running the scheduler. The advance below gives all four their chance at
        // once, with time enough for a key sequence to play out.
        sim.distributedNotifications().postFromOtherUser(QString::fromUtf8(name), QString::fromUtf8(object));
    }
    sim.eventTap().clearRecords();
    sim.scheduler().advance(5);
    EXPECT_NE(sim.world().frontmost(), viewer);
    EXPECT_EQ(frameOf(firstEditorWindow), Rect(300, 200, 500, 400));
    EXPECT_FALSE(start()->panel()->isVisible());
    EXPECT_TRUE(sim.eventTap().records().isEmpty());
    // The same from the user's own program acts.
    send("malvory.film.raise", "Viewer");
    // Without this the test would pass just as well if nobody listened to the commands at all.
    EXPECT_EQ(sim.world().frontmost(), viewer);
}

TEST_F(FilmShellTest, CommandsOutsideFilmModeDoNothing)
{
    // With false film mode stays off, so commands that work in the tests above must fall flat
    // although the user's own program sends them.
    Entry::prepareApplication(false);
    send("malvory.film.raise", "Viewer");
    send("malvory.film.snap", "Ed: Pro:left");
    send("malvory.film.start", "open");
    EXPECT_NE(sim.world().frontmost(), viewer);
    EXPECT_EQ(frameOf(firstEditorWindow), Rect(300, 200, 500, 400));
    EXPECT_FALSE(start()->panel()->isVisible());
}

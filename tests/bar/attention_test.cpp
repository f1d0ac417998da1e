// Windows that ask for attention: their task button flashes in place, on the virtual clock.
#include "bar_test_support.h"

#include "main/core/notification_center.h"

#include <functional>

namespace {

// The editor is in front and Mail's inbox behind it, so a request from the inbox comes from the
// background and one from the notes does not. Each test calls start() itself, after it has made
// the windows the first row must show.
struct AttentionTest : SimBarTest {
    qint32 mail = 0;
    qint32 editor = 0;
    quint32 inbox = 0;
    quint32 notes = 0;

    void SetUp() override
    {
        mail = app(QStringLiteral("Mail"));
        inbox = window(mail, QStringLiteral("Inbox"));
        editor = app(QStringLiteral("Editor"));
        notes = window(editor, QStringLiteral("notes"));
        sim.world().setFrontmost(editor);
    }

    // 0.3 s is past the bar's first refresh and short of its first beat at 0.7 s. With the
    // deferred deletions done as well, a button pointer taken afterwards belongs to the settled
    // row.
    void start()
    {
        startBars();
        sim.scheduler().advance(0.3);
        flushDeletes();
    }

    // Only pending work runs and the clock stands still, so a flash begins at the very time of the
    // call and the tests count their seconds from here.
    void ask(quint32 wid, bool asking = true)
    {
        sim.world().setAttention(wid, asking);
        sim.scheduler().runPending();
    }

    TaskButton* button(const QString& title) const { return windowButton(manager->primary(), title); }

    // The titles of the buttons that flash now, a group's in alphabetical order.
    QStringList flashing() const
    {
        QStringList out;
        for (TaskButton* b : taskButtons(manager->primary())) {
            // Asked of the buttons now in the row, so one made again without its flash would be
            // missing from the answer.
            if (b->isFlashingLook()) {
                QStringList group;
                for (const auto& item : b->items()) {
                    group.append(item->title);
                }
                group.sort();
                // One entry for each button: a group gives "Inbox+Sent", while two flashing
                // buttons would give two entries.
                out.append(group.join(QLatin1Char('+')));
            }
        }
        return out;
    }

    int rebuilds() const { return manager->primary()->rebuilds(); }

    // What the settings window does after a change.
    void settingsChanged()
    {
        // The bars are made anew 0.15 s after the post, and 0.5 s covers that. Button pointers
        // taken before this call are dead after it.
        NotificationCenter::shared().post(Settings::changed);
        sim.scheduler().advance(0.5);
        flushDeletes();
    }
};

} // namespace

TEST_F(AttentionTest, AWindowAskingInTheBackgroundFlashesItsButtonInPlaceForTenSeconds)
{
    start();
    TaskButton* inboxButton = button(QStringLiteral("Inbox"));
    ASSERT_TRUE(inboxButton);
    const QColor rest = inboxButton->background();
    const int before = rebuilds();

    ask(inbox);
    EXPECT_EQ(flashing(), QStringList { QStringLiteral("Inbox") });
    // The highlight goes from faint orange to strong and back every 1.2 s.
    const QColor faint = inboxButton->background();
    EXPECT_EQ(faint.rgb(), BarColors::orange().rgb());
    EXPECT_LT(faint.alphaF(), 0.25);
    sim.scheduler().advance(0.6);
    EXPECT_GT(inboxButton->background().alphaF(), 0.65);
    sim.scheduler().advance(0.6);
    EXPECT_LT(inboxButton->background().alphaF(), 0.25);

    // 0.6 + 0.6 + 8.5 is 9.7 s since the request; the 0.4 s below makes it 10.1.
    sim.scheduler().advance(8.5);
    EXPECT_TRUE(inboxButton->isFlashingLook()) << "9.7 s in";
    sim.scheduler().advance(0.4);
    EXPECT_TRUE(flashing().isEmpty()) << "over after 10 s";
    EXPECT_EQ(inboxButton->background(), rest);
    EXPECT_EQ(button(QStringLiteral("Inbox")), inboxButton);
    EXPECT_EQ(rebuilds(), before) << "neither the start nor the end of a flash rebuilds the row";
}

TEST_F(AttentionTest, TheFlashEndsWhenTheWindowStopsAskingComesToTheFrontIsClickedOrCloses)
{
    const struct {
        const char* what;
        std::function<void(AttentionTest&)> end;
    } cases[] = {
        { "stops asking", [](AttentionTest& t) { t.ask(t.inbox, false); } },
        { "comes to the front", [](AttentionTest& t) { t.sim.world().setFrontmost(t.mail); } },
        { "its button is clicked", [](AttentionTest& t) { t.button(QStringLiteral("Inbox"))->clicked(); } },
        { "closes", [](AttentionTest& t) { t.sim.world().closeWindow(t.inbox); } },
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one desktop, and the one before may have brought Mail to the front,
        // where its window would not flash.
        sim.world().setFrontmost(editor);
        if (!sim.world().window(inbox)) {
            inbox = window(mail, QStringLiteral("Inbox"));
        }
        // Withdraws any request left from the case before, so the one below goes from off to on.
        ask(inbox, false);
        sim.scheduler().advance(0.3);
        flushDeletes();
        ask(inbox);
        ASSERT_EQ(flashing(), QStringList { QStringLiteral("Inbox") });
        c.end(*this);
        // With the 2 s further down this makes 2.3 s, far short of ten: no flash here means that
        // the case ended it, not that it ran out.
        sim.scheduler().advance(0.3);
        flushDeletes();
        EXPECT_TRUE(flashing().isEmpty());
        // Long after, nothing comes back.
        sim.scheduler().advance(2.0);
        EXPECT_TRUE(flashing().isEmpty());
    }
}

TEST_F(AttentionTest, StoppingToAskLeavesTheRowAsItWas)
{
    start();
    ask(inbox);
    TaskButton* inboxButton = button(QStringLiteral("Inbox"));
    // Counted after the flash has begun, so that only the stop is measured. The second that passes
    // below leaves time for a delayed rebuild to show.
    const int before = rebuilds();
    ask(inbox, false);
    EXPECT_FALSE(inboxButton->isFlashingLook());
    sim.scheduler().advance(1.0);
    EXPECT_EQ(button(QStringLiteral("Inbox")), inboxButton);
    EXPECT_EQ(rebuilds(), before);
}

TEST_F(AttentionTest, AWindowInFrontOrWithTheSettingOffDoesNotFlash)
{
    start();
    ask(notes);
    EXPECT_TRUE(flashing().isEmpty()) << "the window in front has the user's eyes";

    Settings::setAttentionFlash(false);
    settingsChanged();
    ask(inbox);
    EXPECT_TRUE(flashing().isEmpty());
}

TEST_F(AttentionTest, SwitchingTheSettingOffStopsAFlash)
{
    start();
    ask(inbox);
    ASSERT_EQ(flashing(), QStringList { QStringLiteral("Inbox") });
    // The inbox goes on asking and only half a second passes, so neither a withdrawn request nor
    // the end of the ten seconds can explain the stop.
    Settings::setAttentionFlash(false);
    settingsChanged();
    EXPECT_TRUE(flashing().isEmpty());
}

// Grouped, the application's button flashes; one button per window, only the window's own.
TEST_F(AttentionTest, OnlyTheButtonThatShowsTheWindowFlashes)
{
    const struct {
        bool grouped;
        QStringList flashing;
    } cases[] = {
        { true, { QStringLiteral("Inbox+Sent") } },
        { false, { QStringLiteral("Inbox") } },
    };
    window(mail, QStringLiteral("Sent"));
    // Keeps Mail in the background, whatever the new window did to the order.
    sim.world().setFrontmost(editor);
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grouped ? "grouped" : "one button per window");
        Settings::setGroupByApp(c.grouped);
        settingsChanged();
        ask(inbox);
        EXPECT_EQ(flashing(), c.flashing);
        // Withdrawn within the round, so the next layout starts with nothing flashing and gets a
        // request of its own.
        ask(inbox, false);
        EXPECT_TRUE(flashing().isEmpty());
    }
}

// The end belongs to the request and not to the button. The button is made again within 4.5 s of
// the request, yet the flash is on at 9.5 s and over at 10.1 s; counted from the new button it
// would last until about 14 s. The joined title needs grouping by application to be on.
TEST_F(AttentionTest, AButtonMadeAgainWhileTheWindowAsksFlashesOnToTheSameEnd)
{
    start();
    ask(inbox);
    sim.scheduler().advance(4.0);
    // Another window of the application: the group's button is made again.
    window(mail, QStringLiteral("Sent"));
    // Mail in front would end the flash, so the editor goes back there before the clock moves.
    sim.world().setFrontmost(editor);
    sim.scheduler().advance(0.5);
    flushDeletes();
    EXPECT_EQ(flashing(), QStringList { QStringLiteral("Inbox+Sent") });
    sim.scheduler().advance(5.0);
    EXPECT_EQ(flashing(), QStringList { QStringLiteral("Inbox+Sent") }) << "9.5 s in";
    sim.scheduler().advance(0.6);
    EXPECT_TRUE(flashing().isEmpty());
}

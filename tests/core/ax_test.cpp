/*
 * Checks reading and writing window attributes through accessibility elements, against a simulated
 * desktop. The fixture installs that desktop as the platform and opens one application window.
 * Tests then change an attribute or inject a fault, and look at what the single reads, the
 * combined read into WinFacts or the size setter make of it. Tables of cases take a new window for
 * each row, so a damaged window does not affect the next one. The last tests read from other
 * threads while the main thread changes the world or waits for the result.
 */
#include "main/core/ax.h"
#include "main/core/window_model.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

class AxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The functions under test take no desktop argument and reach it through the installed
        // platform, so installing comes before anything else.
        sim.install();
        fresh();
    }

    // A new application with one window; the cases of a table each take their own.
    void fresh()
    {
        // Earlier applications stay in the world; only pid, wid and el move on to the new one. All
        // three must change together, since faults are aimed by pid, wid or el and reads go
        // through el.
        pid = world.addApp({ .name = "Mail" });
        wid = world.addWindow(pid, { .title = "Inbox", .frame = Rect(120.5, 38, 1024, 700) });
        el = world.windowElement(wid);
    }

    // Sets an attribute of the window, or takes it away (none).
    void put(const QString& attribute, const std::optional<AxValue>& value)
    {
        // Acts on the current wid, so in a table it has to be called after fresh().
        if (value) {
            world.setAttribute(wid, attribute, *value);
        } else {
            world.removeAttribute(wid, attribute);
        }
    }

    SimDesktop sim;
    // Members are initialised in the order they are declared, so sim must stay above this
    // reference, which is taken from it.
    SimWorld& world = sim.world();
    qint32 pid = 0;
    quint32 wid = 0;
    AxElement el;
};

} // namespace

TEST_F(AxTest, CopyGivesTheValue)
{
    EXPECT_EQ(axCopy(el, "AXTitle"), AxValue::text("Inbox"));
    EXPECT_EQ(axCopy(el, "AXMinimized"), AxValue::boolean(false));
}

TEST_F(AxTest, CopyGivesNothingOnEveryError)
{
    struct Case {
        const char* what;
        std::function<void()> fault;
    };
    // The lambdas reach wid and pid through the fixture and read them when called. A row built
    // before the loop therefore hits the window that fresh() has just opened, not the one from
    // SetUp.
    const Case cases[] = {
        { "attribute the window lacks", [&] { world.removeAttribute(wid, "AXTitle"); } },
        { "attribute without a value", [&] { world.setAttribute(wid, "AXTitle", AxValue()); } },
        { "application does not answer", [&] { sim.accessibility().setHung(pid, true); } },
        { "dead element", [&] { world.closeWindow(wid); } },
        { "not trusted", [&] { sim.accessibility().setTrusted(false); } },
        { "an error value in place of a value",
            [&] { world.setAttribute(wid, "AXTitle", AxValue::error(AxError::Failure)); } },
    };
    for (const Case& c : cases) {
        fresh();
        c.fault();
        EXPECT_EQ(axCopy(el, "AXTitle"), std::nullopt) << c.what;
        // Faults sit in the simulated accessibility service, not in the window, so fresh() alone
        // would not remove them and they could spill into the next row.
        sim.accessibility().clearFaults();
    }
}

TEST_F(AxTest, ElementOnlyFromAnElementValue)
{
    const auto focused = axCopy(world.appElement(pid), "AXFocusedWindow");
    EXPECT_EQ(axElement(focused), el);
    EXPECT_EQ(axElement(axCopy(el, "AXTitle")), std::nullopt);
    // An empty optional is accepted, so the result of axCopy can be passed straight on without a
    // check between.
    EXPECT_EQ(axElement(std::nullopt), std::nullopt);
    EXPECT_EQ(axElement(AxValue::point({ 1, 2 })), std::nullopt);
}

TEST_F(AxTest, FrameNeedsPositionAndSize)
{
    EXPECT_EQ(axFrame(el), Rect(120.5, 38, 1024, 700));

    struct Case {
        const char* what;
        const char* attribute;
        std::optional<AxValue> value; // none: removed
        std::optional<Rect> expected;
    };
    // A missing part or a value that is no geometry at all gives no frame. A point given as the
    // size still gives a frame, but with size 0 by 0 rather than 5 by 5.
    const Case cases[] = {
        { "position without size", "AXSize", std::nullopt, std::nullopt },
        { "size without position", "AXPosition", std::nullopt, std::nullopt },
        { "size as text", "AXSize", AxValue::text("1024x700"), std::nullopt },
        { "position as a Boolean", "AXPosition", AxValue::boolean(true), std::nullopt },
        // A geometry value of the wrong kind leaves its part zero.
        { "size as a point", "AXSize", AxValue::point({ 5, 5 }), Rect(120.5, 38, 0, 0) },
        { "position as a size", "AXPosition", AxValue::size({ 5, 5 }), Rect(0, 0, 1024, 700) },
    };
    for (const Case& c : cases) {
        fresh();
        put(c.attribute, c.value);
        EXPECT_EQ(axFrame(el), c.expected) << c.what;
    }
}

TEST_F(AxTest, SetSizeResizesAndIgnoresFailure)
{
    axSetSize(el, Size { 640, 480 });
    EXPECT_EQ(world.window(wid)->frame, Rect(120.5, 38, 640, 480));
    // The setter gives no sign of the failure; the frame simply stays at 640 by 480. A caller that
    // must know whether the size took effect has to read it back.
    sim.accessibility().injectError(el, "AXSize", AxError::CannotComplete);
    axSetSize(el, Size { 10, 10 });
    EXPECT_EQ(world.window(wid)->frame, Rect(120.5, 38, 640, 480));
    world.closeWindow(wid);
    axSetSize(el, Size { 10, 10 }); // dead: nothing happens
}

TEST_F(AxTest, FactsOfAWindowInOneRequest)
{
    world.setAttribute(wid, "AXMinimized", AxValue::boolean(true));
    // Clears the count left by earlier calls, so the next check sees the requests of this read
    // alone.
    sim.accessibility().resetRequests();
    const auto facts = WinFacts::read(el);
    EXPECT_EQ(sim.accessibility().requests(), 1u);
    ASSERT_TRUE(facts);
    EXPECT_EQ(*facts, (WinFacts { "AXStandardWindow", Rect(120.5, 38, 1024, 700), "Inbox", true, false }));
    // Six attributes make five facts, because position and size are joined into the frame.
    EXPECT_EQ(WinFacts::wanted(),
        QStringList({ "AXSubrole", "AXPosition", "AXSize", "AXTitle", "AXMinimized", "AXFullScreen" }));
    // Equal addresses show that both calls return the same list instead of building a new one for
    // each window read.
    EXPECT_EQ(&WinFacts::wanted(), &WinFacts::wanted());
}

TEST_F(AxTest, FactsDefaultWhatIsMissing)
{
    world.removeAttribute(wid, "AXSubrole");
    world.removeAttribute(wid, "AXFullScreen");
    const auto facts = WinFacts::read(el);
    ASSERT_TRUE(facts);
    // A missing subrole stays recognisably absent, whereas a missing full-screen flag becomes
    // false. Code that uses the facts can tell an unknown subrole from a known one, but not an
    // unknown flag from false.
    EXPECT_EQ(*facts, (WinFacts { std::nullopt, Rect(120.5, 38, 1024, 700), "Inbox", false, false }));
}

TEST_F(AxTest, FactsTakeOnlyTheRightKinds)
{
    struct Case {
        const char* what;
        const char* attribute;
        std::optional<AxValue> value;
        WinFacts expected;
    };
    const Rect frame(120.5, 38, 1024, 700);
    // Kinds are not converted: the number 1 does not count as true and the number 7 does not
    // become a title. The frame is stricter here than in axFrame: a size in place of the position
    // gives no frame at all, where axFrame returns one at 0, 0.
    const Case cases[] = {
        { "empty title", "AXTitle", AxValue::text(""), { "AXStandardWindow", frame, "", false, false } },
        { "title as a number", "AXTitle", AxValue::number(7),
            { "AXStandardWindow", frame, "", false, false } },
        { "minimised as the number 1", "AXMinimized", AxValue::number(1),
            { "AXStandardWindow", frame, "Inbox", false, false } },
        { "full screen true", "AXFullScreen", AxValue::boolean(true),
            { "AXStandardWindow", frame, "Inbox", false, true } },
        { "subrole as an element", "AXSubrole", AxValue::element(AxElement {}),
            { std::nullopt, frame, "Inbox", false, false } },
        { "position as a size", "AXPosition", AxValue::size({ 1, 1 }),
            { "AXStandardWindow", std::nullopt, "Inbox", false, false } },
        { "no size", "AXSize", std::nullopt, { "AXStandardWindow", std::nullopt, "Inbox", false, false } },
    };
    for (const Case& c : cases) {
        fresh();
        put(c.attribute, c.value);
        const auto facts = WinFacts::read(el);
        ASSERT_TRUE(facts) << c.what;
        EXPECT_EQ(*facts, c.expected) << c.what;
    }
}

TEST_F(AxTest, FactsFailAsAWhole)
{
    struct Case {
        const char* what;
        std::function<void()> fault;
    };
    // Here the whole result is empty, unlike a single bad attribute, which costs only its own
    // field. An answer with five values for six names is refused as a whole rather than used in
    // part.
    const Case cases[] = {
        { "dead element", [&] { world.closeWindow(wid); } },
        { "application quit", [&] { world.quitApp(pid); } },
        { "request failed", [&] { sim.accessibility().failCopyAttributes(el, AxError::Failure); } },
        { "five values for six", [&] { sim.accessibility().shortenCopyAttributes(el, 5); } },
        { "application does not answer", [&] { sim.accessibility().setHung(pid, true); } },
    };
    for (const Case& c : cases) {
        fresh();
        c.fault();
        EXPECT_EQ(WinFacts::read(el), std::nullopt) << c.what;
        sim.accessibility().clearFaults();
    }
}

TEST_F(AxTest, NonFiniteFrameIsStillAFrame)
{
    world.setAttribute(wid, "AXSize", AxValue::size({ std::nan(""), 700 }));
    // Infinity and NaN pass through unchanged, so an existing frame does not promise finite
    // numbers. Code that converts them to integers has to handle that itself.
    world.setAttribute(wid, "AXPosition", AxValue::point({ qInf(), 38 }));
    const auto facts = WinFacts::read(el);
    ASSERT_TRUE(facts && facts->frame);
    EXPECT_TRUE(std::isinf(facts->frame->x()));
    EXPECT_TRUE(std::isnan(facts->frame->width()));
    EXPECT_EQ(facts->frame->height(), 700);
    EXPECT_TRUE(axFrame(el).has_value());
}

TEST_F(AxTest, NewItemKeepsItsFixedFieldsAndStartsWithDefaults)
{
    // These facts are a snapshot: emptying the title afterwards does not alter them, and their
    // frame is used again below.
    const auto facts = WinFacts::read(el);
    world.setAttribute(wid, "AXTitle", AxValue::text(""));
    const auto untitled = WinFacts::read(el);
    ASSERT_TRUE(facts && untitled);
    const AppRef app = sim.workspace().applicationWithPid(pid);
    const auto item = std::make_shared<WinItem>(el, app, untitled->title, true);
    EXPECT_EQ(item->el, el);
    EXPECT_EQ(item->app, app);
    EXPECT_EQ(item->title, "");
    EXPECT_TRUE(item->minimized);
    EXPECT_FALSE(item->focused);
    // The constructor takes element, application, title and the minimized flag, but no frame. The
    // frame stays empty until someone assigns it, even if the facts held one.
    EXPECT_EQ(item->frame, std::nullopt);
    EXPECT_FALSE(item->fullScreen);
    EXPECT_FALSE(item->otherDesktop);
    EXPECT_EQ(item->desktop, 0);

    // Shared by reference: a change through one holder is seen by all.
    const WinItemRef other = item;
    other->frame = facts->frame;
    EXPECT_EQ(item->frame, Rect(120.5, 38, 1024, 700));
}

TEST_F(AxTest, CoordinatesConvertBothWays)
{
    // The two systems measure y from opposite edges of the screen. For a rectangle the new y is
    // height minus y minus its own height: 1000 - 200 - 400 = 400. The same formula leads back,
    // since 1000 - 400 - 400 = 200. A point has no height, so 990 becomes 10.
    const Rect interface(100, 200, 300, 400);
    const Rect accessibility(100, 400, 300, 400);
    EXPECT_EQ(toAxRect(interface, 1000), accessibility);
    EXPECT_EQ(toInterfaceRect(accessibility, 1000), interface);
    EXPECT_EQ(toAxPoint({ 10, 990 }, 1000), (Point { 10, 10 }));
    EXPECT_EQ(toInterfacePoint({ 10, 10 }, 1000), (Point { 10, 990 }));

    // The height must come from the full frame of the main screen: 1000, not the 975 of its second
    // rectangle and not the 768 of the side screen. The conversions without a height argument rely
    // on it.
    world.setScreens({ ScreenInfo { Rect(0, 0, 1600, 1000), Rect(0, 0, 1600, 975), 1, "Main", 1 },
        ScreenInfo { Rect(1600, 0, 1024, 768), Rect(1600, 0, 1024, 768), 2, "Side", 1 } });
    EXPECT_EQ(mainScreenHeight(), 1000);
    EXPECT_EQ(toAxRect(interface), accessibility);
    EXPECT_EQ(toInterfaceRect(accessibility), interface);
    world.setScreens({});
    EXPECT_EQ(mainScreenHeight(), 0);
}

// The other-desktop scan reads windows off the main thread while the world goes on changing.
TEST_F(AxTest, FactsCanBeReadFromABackgroundThread)
{
    QList<AxElement> elements;
    for (int i = 0; i < 20; ++i) {
        elements.append(world.windowElement(
            world.addWindow(pid, { .title = QString("W%1").arg(i), .frame = Rect(i, 40, 300, 200) })));
    }
    sim.accessibility().resetRequests();
    // These three are shared by both threads without a lock, so they have to be atomic.
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> odd = 0;
    std::thread reader([&] {
        while (!done) {
            for (const AxElement& e : elements) {
                const auto facts = WinFacts::read(e);
                ++reads;
                // The main thread changes position, minimized flag and focus, but leaves the W
                // titles and the height of 200 alone. Any other value would be a mixed or broken
                // read. Empty facts are not counted as odd, because a window may be closed during
                // the loop.
                if (facts
                    && (!facts->title.startsWith('W') || !facts->frame || facts->frame->height() != 200)) {
                    ++odd;
                }
            }
        }
    });
    // The two threads overlap for at least 300 changes and 1000 reads.
    for (int round = 0; round < 300 || reads < 1000; ++round) {
        const quint32 moving = quint32(elements[round % elements.size()].id);
        world.setAttribute(moving, "AXPosition", AxValue::point({ double(round), 60 }));
        world.setAttribute(moving, "AXMinimized", AxValue::boolean(round % 2 == 0));
        world.focusWindow(moving);
        // Adding and closing a window in each round makes the world's set of windows change under
        // the reader, not just the values inside it.
        const quint32 extra = world.addWindow(pid, { .title = "W-extra", .frame = Rect(0, 40, 300, 200) });
        world.closeWindow(extra);
    }
    world.closeWindow(quint32(elements.first().id));
    done = true;
    // The reader uses locals of this test by reference, so it must have ended before they go out
    // of scope. Its counts are also final only from here on.
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    // Every read costs one request, including a read that finds the window closed. This check must
    // stay before the read below, which would add one more.
    EXPECT_EQ(sim.accessibility().requests(), quint64(reads.load()));
    EXPECT_EQ(WinFacts::read(elements.first()), std::nullopt);
}

// The same on a serial queue of the scheduler running on a real thread, with the result handed
// back on the main queue.
TEST_F(AxTest, FactsReadOnAWorkQueueComeBackOnTheMainQueue)
{
    // Makes the serial queue run on a real thread; the thread check at the end depends on it.
    sim.scheduler().setQueueMode(SimScheduler::QueueMode::Threads);
    auto queue = platform().scheduler->serialQueue("other desktops", Scheduler::Priority::UserInitiated);
    std::optional<WinFacts> received;
    std::thread::id readOn;
    // The element is copied into the job; everything else is captured by reference and has to live
    // until the queue has finished.
    queue->async([&, el = el] {
        readOn = std::this_thread::get_id();
        auto facts = WinFacts::read(el);
        // The facts are copied because the posted function runs after this job's own locals are
        // gone.
        platform().scheduler->post([&received, facts] { received = facts; });
    });
    sim.scheduler().waitForQueues();
    // The job has finished, yet nothing has arrived: the result waits on the main queue until
    // runPending runs it there.
    EXPECT_FALSE(received.has_value());
    sim.scheduler().runPending();
    EXPECT_NE(readOn, std::this_thread::get_id());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->title, "Inbox");
}

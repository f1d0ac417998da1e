#include "bar_test_support.h"

#include "main/bar/buttons/button_drag.h"

#include <QMouseEvent>

namespace {

// The main bar's raise, as a task button hands it to the drag.
std::function<void(const WinItemRef&)> raiseOn(BarManager& bars)
{
    return [&bars](const WinItemRef& item) { bars.primary()->raise(item); };
}

} // namespace

TEST(IconDrag, ReorderTargetFollowsThePointerPastNeighboursMiddles)
{
    // Row A B C D, 40 wide each: middles 20, 60, 100, 140.
    const QList<std::optional<double>> row { 20.0, 60.0, 100.0, 140.0 };
    const struct {
        qsizetype cur;
        double x;
        qsizetype target;
    } cases[] = {
        { 1, 90, 1 }, // B short of C's middle
        { 1, 100, 1 }, // exactly on it: no move
        { 1, 101, 2 }, // A C B D
        { 1, 150, 3 }, // A C D B
        { 3, 50, 1 }, // D past B's middle, not A's: A D B C
        { 3, 19, 0 },
        { 0, 5, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IconDrag::reorderTarget(row, c.cur, c.x), c.target) << c.cur << " at " << c.x;
    }
    // A view that is no icon (a separator) is never a neighbour to pass.
    EXPECT_EQ(IconDrag::reorderTarget({ 20.0, std::nullopt, 100.0 }, 0, 90), 0);
}

TEST(IconDrag, MergedOrderPutsTheRowFirstAndKeepsTheRest)
{
    EXPECT_EQ(IconDrag::mergedOrder({ "C", "A", "B" }, { "X", "A", "B", "C" }),
        (QStringList { "C", "A", "B", "X" }));
    // Ungrouped buttons share a key: written once.
    EXPECT_EQ(
        IconDrag::mergedOrder({ "A", "B", "A", "B" }, { "B", "Z", "Z" }), (QStringList { "A", "B", "Z" }));
}

TEST(IconPress, ASmallMoveIsAClickABiggerOneADragThatNeverClicks)
{
    IconPress press;
    press.press({ 100, 10 });
    EXPECT_FALSE(press.move({ 106, 30 }));
    EXPECT_TRUE(press.release({ 104, 10 }));
    press.end();

    press.press({ 100, 10 });
    EXPECT_TRUE(press.move({ 107, 10 }));
    EXPECT_TRUE(press.move({ 100, 10 })) << "once a drag, always a drag";
    EXPECT_FALSE(press.release({ 100, 10 }));
    press.end();
}

struct IconDragBarTest : SimBarTest {
    void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        QMouseEvent e(
            type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(IconDragBarTest, DraggingAButtonPastItsNeighbourStoresTheNewOrder)
{
    Settings::setAppOrder({ "com.example.X" });
    for (const char* name : { "A", "B", "C", "D" }) {
        appWith(name, QString(name).toLower());
    }
    BarManager& bars = startBars();
    Taskbar* bar = bars.primary();
    ASSERT_EQ(buttonTitles(bar), (QStringList { "a", "b", "c", "d" }));
    QList<TaskButton*> buttons = taskButtons(bar);
    TaskButton* b = buttons[1];
    TaskButton* c = buttons[2];
    const QPoint start(b->width() / 2, b->height() / 2);
    mouse(b, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(b, QEvent::MouseMove, start + QPoint(7, 0), Qt::LeftButton);
    EXPECT_EQ(b->alpha(), 0.6);
    EXPECT_EQ(buttonTitles(bar), (QStringList { "a", "b", "c", "d" }));
    // Past C's middle: the row changes while the button is held; nothing is stored yet.
    const QPoint pastC = b->mapFromGlobal(c->mapToGlobal(QPoint(c->width() / 2 + 1, 1)));
    mouse(b, QEvent::MouseMove, QPoint(pastC.x(), start.y()), Qt::LeftButton);
    EXPECT_EQ(Settings::appOrder(), QStringList { "com.example.X" });
    mouse(b, QEvent::MouseButtonRelease,
        QPoint(b->mapFromGlobal(c->mapToGlobal(QPoint(c->width() / 2 + 1, 1))).x(), start.y()), Qt::NoButton);
    EXPECT_EQ(Settings::appOrder(),
        (QStringList {
            "com.example.A", "com.example.C", "com.example.B", "com.example.D", "com.example.X" }));
    sim.scheduler().runPending();
    EXPECT_EQ(buttonTitles(bar), (QStringList { "a", "c", "b", "d" }));
    EXPECT_EQ(taskButtons(bar)[2]->alpha(), 1.0);
}

TEST_F(IconDragBarTest, HoldingADraggedFileOverAButtonRaisesItsWindowAfterAWhile)
{
    const qint32 editor = app("Editor");
    window(editor, "first", Rect(100, 100, 400, 300), true);
    window(editor, "second", Rect(100, 100, 400, 300), true);
    const qint32 other = appWith("Other", "other");
    BarManager& bars = startBars();
    sim.world().setFrontmost(other);
    QList<WinItemRef> items = bars.listWindows();
    items.removeIf([](const WinItemRef& i) { return i->title == "other"; });
    ASSERT_EQ(items.size(), 2);

    // Leaving within 0.7 s raises nothing.
    DragHover::shared().begin(items, raiseOn(bars));
    sim.scheduler().advance(0.6);
    DragHover::shared().cancel();
    sim.scheduler().advance(1.0);
    EXPECT_EQ(sim.world().frontmost(), other);

    // Setting off: nothing.
    Settings::setDragHover(false);
    DragHover::shared().begin(items, raiseOn(bars));
    EXPECT_FALSE(DragHover::shared().isPending());
    sim.scheduler().advance(1.0);
    EXPECT_EQ(sim.world().frontmost(), other);
    Settings::setDragHover(true);

    // Staying: every window minimised, so the first comes back and to the front.
    DragHover::shared().begin(items, raiseOn(bars));
    sim.scheduler().advance(0.75);
    EXPECT_EQ(sim.world().frontmost(), editor);
    const QList<WinItemRef> after = bars.listWindows();
    // The first of the button's items, in its order.
    const QString firstTitle = items.first()->title;
    const QString secondTitle = items.last()->title;
    const auto first = std::find_if(
        after.begin(), after.end(), [&](const WinItemRef& i) { return i->title == firstTitle; });
    const auto second = std::find_if(
        after.begin(), after.end(), [&](const WinItemRef& i) { return i->title == secondTitle; });
    ASSERT_TRUE(first != after.end() && second != after.end());
    EXPECT_FALSE((*first)->minimized);
    EXPECT_TRUE((*second)->minimized);
}

// The applications' icons on the task buttons come from a background read: the bar shows at once
// without them and takes them in one redraw when they arrive.
#include "bar_test_support.h"

#include "main/bar/tasks/app_icons.h"
#include "platform/sim/sim_scheduler.h"

#include <QElapsedTimer>

#include <thread>

namespace {

QImage filled(QColor colour)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

struct AppIconsTest : SimBarTest {
    AppIconsTest() { sim.scheduler().setQueueMode(SimScheduler::QueueMode::Threads); }
    ~AppIconsTest() override { sim.world().holdIconReads(false); }

    qint32 appWithIcon(const QString& name, QColor colour)
    {
        SimAppSpec spec;
        spec.name = name;
        spec.bundleIdentifier = QStringLiteral("com.example.") + name;
        spec.icon = filled(colour);
        const qint32 pid = sim.world().addApp(spec);
        window(pid, name + QStringLiteral(" window"));
        return pid;
    }

    // The colour in the middle of each button's icon, in row order; invalid where it has none.
    QList<QColor> shownIcons() const
    {
        QList<QColor> out;
        for (TaskButton* button : taskButtons(manager->primary())) {
            const QImage& icon = button->icon();
            out.append(icon.isNull() ? QColor() : icon.pixelColor(icon.width() / 2, icon.height() / 2));
        }
        return out;
    }

    // Lets the background reads finish and their answer reach the main queue.
    void readsArrive()
    {
        QElapsedTimer waited;
        waited.start();
        do {
            sim.scheduler().waitForQueues();
            sim.scheduler().runPending();
        } while (manager->icons().waiting() > 0 && waited.elapsed() < 10000);
    }

    bool readOnMainThread()
    {
        const QList<std::thread::id> readers = sim.world().iconReaders();
        return readers.contains(std::this_thread::get_id());
    }
};

TEST_F(AppIconsTest, TheBarShowsFirstAndTheIconsArriveInPlaceNeverReadOnTheMainThread)
{
    appWithIcon(QStringLiteral("Red"), Qt::red);
    appWithIcon(QStringLiteral("Green"), Qt::green);
    appWithIcon(QStringLiteral("Blue"), Qt::blue);
    sim.world().holdIconReads(true);
    startBars();
    ASSERT_EQ(shownIcons(), (QList<QColor> { QColor(), QColor(), QColor() }));
    const int rebuilds = manager->primary()->rebuilds();
    const int ticks = manager->ticks();

    sim.world().holdIconReads(false);
    readsArrive();
    EXPECT_EQ(shownIcons(), (QList<QColor> { Qt::red, Qt::green, Qt::blue }));
    // Into the buttons where they stand: no scan of the windows, no new buttons.
    EXPECT_EQ(manager->primary()->rebuilds(), rebuilds);
    EXPECT_EQ(manager->ticks(), ticks);
    EXPECT_EQ(sim.world().iconReaders().size(), 3);
    EXPECT_FALSE(readOnMainThread());

    // A new application's icon is read alone; the others are kept.
    sim.world().holdIconReads(true);
    appWithIcon(QStringLiteral("Yellow"), Qt::yellow);
    sim.scheduler().advance(0.7);
    EXPECT_EQ(shownIcons(), (QList<QColor> { Qt::red, Qt::green, Qt::blue, QColor() }));
    sim.world().holdIconReads(false);
    readsArrive();
    EXPECT_EQ(shownIcons(), (QList<QColor> { Qt::red, Qt::green, Qt::blue, Qt::yellow }));
    EXPECT_EQ(sim.world().iconReaders().size(), 4);
    EXPECT_FALSE(readOnMainThread());
}

TEST_F(AppIconsTest, AnApplicationThatQuitsBeforeItsIconArrivesLeavesTheOthersTheirs)
{
    appWithIcon(QStringLiteral("Red"), Qt::red);
    const qint32 gone = appWithIcon(QStringLiteral("Gone"), Qt::black);
    startBars();
    sim.world().quitApp(gone);
    readsArrive();
    sim.scheduler().advance(0.7);
    EXPECT_EQ(shownIcons(), QList<QColor> { Qt::red });
}

} // namespace

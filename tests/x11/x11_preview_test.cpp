// The bar's hover previews on the X11 backend against real xterms: the tile holds the window's own
// image, also while another window covers it, and picking the tile brings the window forward.
#include "bar/bar_test_support.h"
#include "x11_desktop_test.h"
#include "x11_support.h"

#include "main/bar/bar_manager.h"
#include "main/bar/previews/preview.h"
#include "main/bar/previews/preview_tile.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QCoreApplication>
#include <QLabel>

#include <csignal>

namespace {

// Runs a BarManager over real X windows while the shell's timers follow the simulated scheduler. A
// test starts its xterms, then the manager, and waits through waitFor, since a plain waitUntil
// would leave the simulated clock standing.
struct X11PreviewTest : X11DesktopTest {
    std::unique_ptr<BarManager> manager;
    QList<pid_t> clients;
    QList<quint32> before;

    void SetUp() override
    {
        X11DesktopTest::SetUp();
        if (!ready()) {
            return;
        }
        Settings::setGroupByApp(false);
        Settings::setPreviews(true);
        before = clientList();
    }

    void TearDown() override
    {
        // There is no manager when a test was skipped or stopped before making one.
        if (manager) {
            manager->stop();
        }
        manager.reset();
        // Objects given to deleteLater go only when this event is delivered, and no event loop is
        // sure to run between the manager's end and the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (pid_t pid : std::as_const(clients)) {
            ::kill(pid, SIGTERM);
        }
        // Gone from the desktop before the next test counts its windows.
        waitUntil([&] {
            return std::none_of(
                clients.begin(), clients.end(), [](pid_t p) { return !windowsOfPid(p).isEmpty(); });
        });
    }

    quint32 start(const std::vector<std::string>& argv)
    {
        pid_t pid = 0;
        const quint32 window = startWindow(argv, &pid);
        // Noted even if no window came, so that TearDown still ends the process.
        if (pid) {
            clients << pid;
        }
        return window;
    }

    // Virtual time for the shell's timers, real time for X in between; until cond holds.
    bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000)
    {
        // Each poll moves the simulated clock on by 0.05 s and runs what has come due before it
        // checks, while timeoutMs counts real time.
        return waitUntil(
            [&] {
                sim.scheduler().advance(0.05);
                sim.scheduler().runPending();
                return cond();
            },
            timeoutMs);
    }

    TaskButton* button(const QString& title) const { return windowButton(manager->bars()[0], title); }

    // How much of the tile's image is the xterm's red background.
    static double redShare(PreviewTile* tile)
    {
        const QImage img = tile->imageView()->pixmap().toImage();
        if (img.isNull()) {
            return 0;
        }
        // Every fourth pixel both ways is enough: a 200x100 image gives 50 x 25 = 1250 samples,
        // and more than 625 red ones put the share above one half.
        int red = 0;
        int all = 0;
        for (int y = 0; y < img.height(); y += 4) {
            for (int x = 0; x < img.width(); x += 4) {
                const QColor c = img.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
                ++all;
            }
        }
        return all ? double(red) / all : 0;
    }
};

} // namespace

TEST_F(X11PreviewTest, HoveringAButtonShowsTheCoveredXtermsImageAndPickingItRaisesIt)
{
    const quint32 covered
        = startWindow({ "xterm", "-bg", "red", "-T", "covered", "-geometry", "60x20+100+100" });
    // Both xterms use the same character size, so 60x20 cells from 100,100 end inside 100x40 cells
    // from 60,60: once the blue window is in front, no red shows on the screen.
    const quint32 cover = start({ "xterm", "-bg", "blue", "-T", "cover", "-geometry", "100x40+60+60" });
    ASSERT_TRUE(covered && cover);
    ASSERT_TRUE(bringToFront(cover));
    manager = std::make_unique<BarManager>(platform());
    manager->start();
    ASSERT_TRUE(waitFor([&] { return button(QStringLiteral("covered")) != nullptr; }));

    PreviewController* strip = manager->bars()[0]->previews();
    ASSERT_TRUE(pointAt(button(QStringLiteral("covered"))));
    ASSERT_TRUE(waitFor([&] { return strip->isVisible() && strip->tiles().size() == 1; }));
    PreviewTile* tile = strip->tiles().first();
    // The tile can be there before its image, which counts as 0 until it arrives.
    EXPECT_TRUE(waitFor([&] { return redShare(tile) > 0.5; }))
        << "the tile shows the covered window's own content, not the icon or the window above it";

    ASSERT_TRUE(pointAt(tile));
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitFor([&] { return activeWindow() == covered; }));
    EXPECT_FALSE(strip->isVisible());
}

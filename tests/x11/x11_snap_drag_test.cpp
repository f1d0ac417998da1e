// Dragging, double-clicking and Win+D on the X11 test desktop, against real xterms under openbox:
// the pointer goes through the X server (xdotool), the shell sees it through the event tap. The
// simulated desktop lends its virtual clock and settings; X11 gives every window-facing port.
#include "x11_desktop_test.h"
#include "x11_support.h"

#include "main/bar/bar_manager.h"
#include "main/bar/desktop_hooks.h"
#include "main/bar/taskbar.h"
#include "main/core/ax.h"
#include "main/core/settings.h"
#include "main/input/key_hooks.h"
#include "main/input/key_layout.h"
#include "main/input/wheel_zoom.h"
#include "main/snap/snap_layout_picker.h"
#include "main/snap/snap_preview.h"
#include "main/snap/snapper.h"
#include "main/snap/title_bar.h"
#include "platform/port/keys.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Where a window stands among the root's children, from the bottom; -1 when it is not one.
int stackingIndex(quint32 window)
{
    int index = -1;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
            const xcb_window_t* kids = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i) {
                if (kids[i] == window) {
                    index = i;
                }
            }
            std::free(r);
        }
    }
    xcb_disconnect(c);
    return index;
}

constexpr double lookStep = 0.05; // virtual seconds between the pointer's moves: more than the thinning

struct X11SnapDrag : X11DesktopTest {
    std::unique_ptr<Snapper> snapper;
    std::unique_ptr<WheelZoom> tap;
    std::unique_ptr<BarManager> bars;
    QList<pid_t> clients;

    void SetUp() override
    {
        X11DesktopTest::SetUp();
        if (!ready()) {
            return;
        }
        ASSERT_TRUE(platform().eventTap) << "no XInput 2 or XTEST on the test desktop";
        Settings::setSnapAssist(false);
        Settings::setAllMonitors(false);
        Settings::setSnapping(true);
        Settings::setSnapLayouts(true);
        Settings::setTitleBarAction(0);
        Settings::setWinD(true);
        snapper = std::make_unique<Snapper>(SnapPorts::of(platform()));
        snapper->installDragMonitor();
        tap = std::make_unique<WheelZoom>(platform().eventTap, *platform().scheduler);
        tap->targets().titleBar = [this](const InputEvent& e) { return TitleBar::handle(e, *snapper); };
        tap->targets().toggleDesktop = DesktopHooks::toggleDesktop;
        tap->install();
    }

    void TearDown() override
    {
        if (tap) {
            tap->giveBack();
        }
        tap.reset();
        snapper.reset();
        if (bars) {
            bars->stop();
        }
        bars.reset();
        for (pid_t pid : clients) {
            rig().endClient(pid);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The bar as the shell has it: its heartbeat on the virtual clock, keeping windows above it, and
    // lending snap assist its window list.
    void startBar()
    {
        bars = std::make_unique<BarManager>(platform());
        bars->start();
        snapper->bar = bars->primary();
    }

    // An xterm, active and known to the backend as the front application's window.
    quint32 xterm(const char* geometry)
    {
        pid_t pid = 0;
        const quint32 w = startWindow({ "xterm", "-geometry", geometry }, &pid);
        clients.append(pid);
        if (w == 0) {
            return 0;
        }
        xdotool({ QStringLiteral("windowactivate"), QString::number(w) });
        const bool front = waitUntil([&] {
            AppRef app = platform().workspace->frontmostApplication();
            return activeWindow() == w && app && app->processIdentifier() == qint32(pid);
        });
        return front ? w : 0;
    }

    // Virtual time for the shell's timers; real time for X to answer in between.
    bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                sim.scheduler().advance(lookStep);
                sim.scheduler().runPending();
                return cond();
            },
            timeoutMs);
    }

    // Where the user grabs the window: the middle of the title bar openbox draws.
    QPoint titleOf(quint32 w)
    {
        const QRect f = frameOf(w), c = clientOf(w);
        return QPoint(f.center().x(), f.y() + (c.y() - f.y()) / 2);
    }

    // xdotool's absolute move warps the pointer, which the X server reports to no one watching raw
    // input; a hand on the mouse moves it. A nudge down and back after the warp is such a move.
    void moveTo(QPoint at)
    {
        xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
        xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"),
            QStringLiteral("1") });
        xdotool({ QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("0"),
            QStringLiteral("-1") });
    }

    // Presses on the title bar and moves the pointer along the path, letting the window manager
    // move the window and the shell look at each step.
    void dragAlong(quint32 w, const QList<QPoint>& path)
    {
        moveTo(titleOf(w));
        settle(50);
        xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
        settle(50);
        for (const QPoint& p : path) {
            sim.scheduler().advance(lookStep);
            const QRect before = frameOf(w);
            moveTo(p);
            // The window manager moves the window, then the backend hears of it.
            waitFor([&] { return frameOf(w) != before; }, 2000);
            settle(30);
        }
        sim.scheduler().advance(lookStep);
        settle(50);
    }

    void release()
    {
        xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
        settle(50);
    }

    static QRect qrect(const Rect& r)
    {
        return QRect(int(r.x()), int(r.y()), int(r.width()), int(r.height()));
    }
    static bool nearly(const QRect& got, const QRect& want, int cells = 20)
    {
        // xterm sizes itself in whole character cells: never larger, less by up to a cell.
        return qAbs(got.x() - want.x()) <= 1 && qAbs(got.y() - want.y()) <= 1 && got.width() <= want.width()
            && got.height() <= want.height() && got.width() > want.width() - cells
            && got.height() > want.height() - cells;
    }
    static std::string describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    }
    // Interface point -> the root window's pixels (one screen, its origin at the root's).
    QPoint root(Point p) { return QPoint(int(p.x), int(mainScreenHeight() - p.y)); }
};

TEST_F(X11SnapDrag, DraggingAnXtermToTheLeftEdgeSnapsItToTheLeftHalf)
{
    const quint32 w = xterm("60x20+600+300");
    ASSERT_NE(w, 0u);
    const int y = titleOf(w).y();
    dragAlong(w, { QPoint(500, y), QPoint(300, y), QPoint(100, y), QPoint(1, y) });
    EXPECT_TRUE(snapper->dragging());
    EXPECT_TRUE(snapper->preview() && snapper->preview()->isVisible());
    release();
    const QRect want = qrect(snapper->rect(SnapZone::left, 0));
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(w), want); }))
        << describe(frameOf(w)) << " want " << describe(want);
    EXPECT_FALSE(snapper->preview()->isVisible());
}

TEST_F(X11SnapDrag, TheTopMiddleShowsThePickerAndReleasingOverACellSnapsThere)
{
    const quint32 w = xterm("60x20+600+400");
    ASSERT_NE(w, 0u);
    const QPoint title = titleOf(w);
    const int middle = int(backend->screens().screens().first().frame.midX());
    dragAlong(w, { QPoint(middle, title.y() - 150), QPoint(middle, 150), QPoint(middle, 2) });
    SnapLayoutPicker* picker = snapper->layouts();
    ASSERT_TRUE(picker && picker->isOpen());
    EXPECT_TRUE(picker->view()->isVisible());

    Point cell;
    for (const auto& c : picker->cells()) {
        if (c.zone == SnapZone::centerThird) {
            cell = Point { picker->panelFrame().minX() + c.frame.midX(),
                picker->panelFrame().minY() + c.frame.midY() };
        }
    }
    sim.scheduler().advance(lookStep);
    moveTo(root(cell));
    EXPECT_TRUE(waitFor([&] { return picker->hovered() == SnapZone::centerThird; }, 3000));
    // The preview of the hovered cell stands under the picker, whose cells stay in sight.
    EXPECT_TRUE(waitFor([&] {
        const QWidget* preview = snapper->preview();
        return preview && preview->isVisible()
            && stackingIndex(quint32(picker->view()->winId())) > stackingIndex(quint32(preview->winId()));
    }));
    release();
    EXPECT_FALSE(picker->isOpen());
    const QRect want = qrect(snapper->rect(SnapZone::centerThird, 0));
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(w), want); }))
        << describe(frameOf(w)) << " want " << describe(want);
}

// Two monitors, the primary on the right: the pointer's place reaches the shell in the primary
// monitor's coordinates, the root's run from the left monitor's corner. The picker opens on the
// monitor the pointer is on, and a drag to the left monitor's own left edge snaps there.
TEST_F(X11SnapDrag, WithThePrimaryMonitorOnTheRightDragsFindEachMonitorsEdgesAndPicker)
{
    twoMonitors(true);
    ASSERT_TRUE(waitUntil([&] { return snapper->screens().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->geometry().x() == 960; }));
    const QPoint origin(960, 0); // where the primary monitor's corner lies on the root
    auto screenAt = [&](int rootX) {
        const QList<SnapScreen> list = snapper->screens();
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].frame.minX() <= rootX - origin.x() && rootX - origin.x() < list[i].frame.maxX()) {
                return i;
            }
        }
        return -1;
    };
    const int right = screenAt(1440), left = screenAt(480);
    ASSERT_GE(right, 0);
    ASSERT_GE(left, 0);

    const quint32 a = xterm("60x20+1300+400");
    ASSERT_NE(a, 0u);
    const QPoint title = titleOf(a);
    dragAlong(a, { QPoint(1440, title.y() - 150), QPoint(1440, 150), QPoint(1440, 2) });
    SnapLayoutPicker* picker = snapper->layouts();
    ASSERT_TRUE(picker && picker->isOpen());
    EXPECT_EQ(picker->screen(), right);
    EXPECT_TRUE(waitFor([&] {
        const QRect f = clientOf(quint32(picker->view()->winId()));
        return QRect(960, 0, 960, 1080).contains(f);
    })) << describe(clientOf(quint32(picker->view()->winId())));
    moveTo(QPoint(1440, 500)); // away from the picker: released there, nothing snaps
    settle(100);
    release();
    waitFor([&] { return !picker->isOpen(); }, 2000);

    const quint32 b = xterm("60x20+300+300");
    ASSERT_NE(b, 0u);
    const int y = titleOf(b).y();
    dragAlong(b, { QPoint(250, y), QPoint(120, y), QPoint(40, y), QPoint(1, y) });
    EXPECT_TRUE(snapper->dragging());
    release();
    const QRect want = qrect(snapper->rect(SnapZone::left, left)).translated(origin);
    EXPECT_EQ(want.x(), 0);
    EXPECT_EQ(want.width(), 480);
    EXPECT_TRUE(waitFor([&] { return nearly(frameOf(b), want); }))
        << describe(frameOf(b)) << " want " << describe(want);
}

TEST_F(X11SnapDrag, ADoubleClickOnTheTitleBarMaximisesAndASecondOneRestores)
{
    const quint32 w = xterm("60x20+500+300");
    ASSERT_NE(w, 0u);
    const QRect before = frameOf(w);
    auto doubleClick = [&] {
        moveTo(titleOf(w));
        settle(50);
        xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
    };
    doubleClick();
    const QRect full = qrect(snapper->rect(SnapZone::full, 0));
    ASSERT_TRUE(waitFor([&] { return nearly(frameOf(w), full); }))
        << describe(frameOf(w)) << " want " << describe(full);
    settle(600); // the next two clicks are a double-click of their own
    doubleClick();
    EXPECT_TRUE(waitFor([&] { return frameOf(w) == before; }))
        << describe(frameOf(w)) << " want " << describe(before);
}

// Snap assist offers its menu unasked after a snap; a user who goes on to drag the snapped window
// is not held up by it: the press reaches the window manager, the window moves, the menu goes.
TEST_F(X11SnapDrag, TheSnapAssistMenuLeavesTheSnappedWindowFreeToBeDraggedOn)
{
    Settings::setSnapAssist(true);
    startBar();
    ASSERT_NE(xterm("60x20+1100+500"), 0u);
    const quint32 w = xterm("60x20+600+300");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitFor([&] { return snapper->bar && snapper->bar->listWindows().size() >= 2; }));
    const int y = titleOf(w).y();
    dragAlong(w, { QPoint(500, y), QPoint(300, y), QPoint(100, y), QPoint(1, y) });
    release();
    const QRect left = qrect(snapper->rect(SnapZone::left, 0));
    ASSERT_TRUE(waitFor([&] { return nearly(frameOf(w), left); }))
        << describe(frameOf(w)) << " want " << describe(left);
    ASSERT_TRUE(waitFor([&] { return snapper->assistMenu() && snapper->assistMenu()->isVisible(); }));
    const quint32 menu = quint32(snapper->assistMenu()->winId());
    ASSERT_TRUE(waitUntil([&] {
        return QString::fromStdString(rig().run({ "xwininfo", "-id", std::to_string(menu) }))
            .contains(QLatin1String("IsViewable"));
    }));
    settle(300);

    const QRect snapped = frameOf(w);
    const QPoint title = titleOf(w);
    dragAlong(w, { title + QPoint(100, 60), title + QPoint(200, 120), title + QPoint(300, 180) });
    release();
    EXPECT_TRUE(waitFor([&] { return frameOf(w).topLeft() != snapped.topLeft(); }))
        << "the window stayed at " << describe(frameOf(w));
    EXPECT_TRUE(waitFor([&] { return !snapper->assistMenu() || !snapper->assistMenu()->isVisible(); }));
}

// A window manager takes a move and a size one after the other: restored from maximised, the
// xterm stands at its old place at its maximised size for a moment, reaching over the bar. The
// bar keeps windows above it, but not one on its way back to its size: it gets the size it had.
TEST_F(X11SnapDrag, ADoubleClickRestoresAMaximisedXtermToItsSizeBesideABarThatKeepsWindowsAboveIt)
{
    startBar();
    // The bar looks at a change as soon as it hears of it, as its timers have it in the program: the
    // virtual clock's due work runs in the turn after each report.
    QObject context;
    const std::optional<ObserverId> prompt
        = backend->workspace().observeWindowReports([this, &context](const WindowReport&) {
              QTimer::singleShot(0, &context, [this] { sim.scheduler().runPending(); });
          });
    const auto unobserve = qScopeGuard([&] {
        if (prompt) {
            backend->workspace().removeObserver(*prompt);
        }
    });
    const quint32 w = xterm("80x24+400+500");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(waitFor([&] { return frameOf(w).y() == 500; })) << describe(frameOf(w));
    const QRect before = frameOf(w);
    const QRect full = qrect(snapper->rect(SnapZone::full, 0));
    auto doubleClick = [&] {
        moveTo(titleOf(w));
        settle(50);
        xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
    };
    // The in-between frame comes and goes as the machine's timing has it: a few times over.
    for (int round = 0; round < 3; ++round) {
        doubleClick();
        ASSERT_TRUE(waitFor([&] { return nearly(frameOf(w), full); }))
            << "round " << round << ": " << describe(frameOf(w)) << " want " << describe(full);
        settle(600); // the next two clicks are a double-click of their own
        doubleClick();
        EXPECT_TRUE(waitFor([&] { return frameOf(w) == before; }))
            << "round " << round << ": " << describe(frameOf(w)) << " want " << describe(before);
        // A beat or two later it still has that size.
        waitFor([] { return false; }, 1500);
        ASSERT_EQ(frameOf(w), before) << "round " << round << ": " << describe(frameOf(w));
        settle(600);
    }
}

TEST_F(X11SnapDrag, ADoubleClickInsideTheXtermIsLeftToIt)
{
    const quint32 w = xterm("60x20+500+300");
    ASSERT_NE(w, 0u);
    const QRect before = frameOf(w);
    const QRect c = clientOf(w);
    moveTo(QPoint(c.center().x(), c.y() + 4)); // just under the title bar
    settle(50);
    xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
    settle(300);
    sim.scheduler().advance(1);
    settle(300);
    EXPECT_EQ(frameOf(w), before);
}

// The chord Win+D is taken as today's key layout has it on X11 (Option+D in the Mac layout, Alt
// here; Control+D in the Windows layout).
TEST_F(X11SnapDrag, WinDMinimisesTheXtermsAndWinDAgainBringsThemBack)
{
    const quint32 a = xterm("40x10+100+100");
    const quint32 b = xterm("40x10+700+300");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    QString chord;
    for (const WheelZoom::Chord& c : tap->shellChords()) {
        if (c.keyCode == Key::d) {
            chord = QString::fromLatin1((c.modifiers & KeyFlag::control) ? "ctrl+" : "")
                + QString::fromLatin1((c.modifiers & KeyFlag::option) ? "alt+" : "")
                + QString::fromLatin1((c.modifiers & KeyFlag::command) ? "super+" : "") + QStringLiteral("d");
        }
    }
    ASSERT_FALSE(chord.isEmpty());
    xdotool({ QStringLiteral("key"), chord });
    EXPECT_TRUE(waitFor([&] { return isMinimised(a) && isMinimised(b); }));
    xdotool({ QStringLiteral("key"), chord });
    EXPECT_TRUE(waitFor([&] { return !isMinimised(a) && !isMinimised(b); }));
}

} // namespace

#include "x11_support.h"

#include "main/bar/tasks/window_scan.h"
#include "main/input/wheel_zoom.h"
#include "main/switch/switch_tile.h"
#include "main/switch/switcher.h"
#include "main/switch/switcher_prefs.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/port/compositing.h"
#include "platform/port/desktops.h"
#include "platform/port/platform.h"
#include "platform/port/window_capture.h"
#include "platform/sim/sim_file_actions.h"
#include "platform/sim/sim_settings_store.h"
#include "platform/x11/x11_platform.h"

#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The switcher on the test desktop, with three xterms used in the order one, two, three.
struct X11Switcher : ::testing::Test {
    std::unique_ptr<X11Backend> backend;
    QtScheduler scheduler;
    SimSettingsStore defaults;
    Platform ports;
    std::unique_ptr<WindowScan> scan;
    std::unique_ptr<Switcher> sw;
    std::unique_ptr<SwitcherKeys> hooks;
    std::unique_ptr<WheelZoom> tap;
    QList<pid_t> clients;
    QList<quint32> xterms;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        backend = openBackend();
        ASSERT_TRUE(backend);
        backend->install(ports);
        ports.scheduler = &scheduler;
        ports.defaults = &defaults;
        setPlatform(&ports);
        scan = std::make_unique<WindowScan>(WindowScan::Ports::of(ports));
        SwitcherDeps d = SwitcherDeps::of(ports);
        d.windows = [this] { return scan->list(true); };
        sw = std::make_unique<Switcher>(d);
        for (const char* title : { "one", "two", "three" }) {
            pid_t pid = 0;
            const quint32 w = startWindow({ "xterm", "-T", title }, &pid);
            ASSERT_NE(w, 0u);
            clients.append(pid);
            xterms.append(w);
            ASSERT_TRUE(bringToFront(w));
            // The switcher's watch: what is in front now was used last.
            ASSERT_TRUE(waitUntil([&] {
                sw->noteFront();
                return sw->used().contains(w);
            }));
        }
        // Alt+Tab as the shell takes it: the event tap and the key dispatcher.
        ASSERT_TRUE(ports.eventTap);
        hooks = std::make_unique<SwitcherKeys>(*sw);
        tap = std::make_unique<WheelZoom>(ports.eventTap, scheduler);
        tap->targets().switcher = hooks.get();
        tap->install();
        ASSERT_TRUE(tap->installed());
    }

    void TearDown() override
    {
        tap.reset();
        hooks.reset();
        sw.reset();
        for (pid_t pid : clients) {
            rig().endClient(pid);
        }
        if (hasPlatform() && &platform() == &ports) {
            setPlatform(nullptr);
        }
    }
};

} // namespace

TEST_F(X11Switcher, AltTabRaisesAndFocusesThePreviousXterm)
{
    xdotool({ "keydown", "alt", "key", "Tab", "keyup", "alt" });
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == xterms[1]; }));
    EXPECT_TRUE(waitUntil([&] { return !sw->isOpen(); }));
    // Held with Tab twice: the third of the order two, three, one.
    xdotool({ "keydown", "alt", "key", "Tab", "key", "Tab", "keyup", "alt" });
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == xterms[0]; }));
    // The keyboard is free again: a plain key reaches the xterm, not the switcher.
    EXPECT_TRUE(waitUntil([&] { return !sw->isOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return !ports.eventTap->keyboardTaken(); }));
}

TEST_F(X11Switcher, ThePanelShowsRealThumbnails)
{
    sw->step(false, 0, true);
    ASSERT_TRUE(sw->isOpen());
    ASSERT_EQ(sw->tileCount(), 3);
    WindowCapture& capture = *ports.windowCapture;
    for (quint32 w : xterms) {
        ASSERT_TRUE(waitUntil([&] { return !capture.lastImage(w).isNull(); })) << w;
        const QImage img = capture.lastImage(w);
        // An xterm's own pixels: its background and its text, at most twice the tile's size.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 2) {
            for (int x = 0; x < img.width(); x += 2) {
                colours.insert(img.pixel(x, y));
            }
        }
        EXPECT_GE(colours.size(), 2) << w;
        EXPECT_LE(img.width(), 2 * 290);
    }
    sw->cancel();
}

// Without a compositor (openbox alone) each corner of the panel shows the desktop behind it or the
// panel itself, in the dark colours and the light ones: never a square of another colour.
TEST_F(X11Switcher, WithoutACompositorThePanelsCornersShowTheDesktopOrThePanel)
{
    SKIP_UNLESS_XCB();
    ASSERT_TRUE(ports.compositing);
    ASSERT_FALSE(ports.compositing->running()) << "openbox alone composites nothing";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const struct {
        const char* name;
        Choice::Theme theme;
    } cases[] = { { "dark", Choice::Theme::dark }, { "light", Choice::Theme::light } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherPrefs::setTheme(c.theme);
        const QImage before = screen->grabWindow(0).toImage();
        sw->step(false, 0, true);
        ASSERT_TRUE(sw->isOpen());
        QWidget* panel = sw->panel();
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
        const QRect frame = panel->geometry();
        // The panel's own colour: the middle of its top edge, above the tiles, as it paints it; on
        // screen once it is drawn there.
        const QPoint top(frame.width() / 2, 4);
        const QColor inside = panel->grab().toImage().pixelColor(top);
        QImage after;
        ASSERT_TRUE(waitUntil([&] {
            after = screen->grabWindow(0).toImage();
            return after.pixelColor(frame.topLeft() + top) == inside;
        })) << after.pixelColor(frame.topLeft() + top).name().toStdString();
        for (const QPoint& corner :
            { frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight() }) {
            const QColor shown = after.pixelColor(corner);
            EXPECT_TRUE(shown == before.pixelColor(corner) || shown == inside)
                << corner.x() << "," << corner.y() << " shows " << shown.name().toStdString()
                << ", the panel " << inside.name().toStdString() << ", behind it "
                << before.pixelColor(corner).name().toStdString();
        }
        sw->cancel();
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        settle(100);
    }
}

TEST_F(X11Switcher, AltTabToAWindowOnAnotherDesktopSwitchesToIt)
{
    defaults.set(QStringLiteral("swDesktops"), 0);
    xdotool({ "set_num_desktops", "2" });
    Desktops& desks = *ports.desktops;
    ASSERT_TRUE(
        waitUntil([&] { return desks.displays() && desks.displays()->first().desktops.size() == 2; }));
    xdotool({ "set_desktop_for_window", QString::number(xterms[1]), "1" });
    ASSERT_TRUE(waitUntil([&] { return desks.desktopsOf(xterms[1]) == QList<quint64> { 2 }; }));
    // The switcher's background scan finds it there.
    sw->start();
    ASSERT_TRUE(waitUntil([&] {
        for (const Switcher::Row& r : sw->gather()) {
            if (r.wid == xterms[1]) {
                return r.item->otherDesktop && r.item->desktop == 2;
            }
        }
        return false;
    })) <<
        [&] {
            std::string out;
            for (const Switcher::Row& r : sw->gather()) {
                out += r.item->title.toStdString() + " " + std::to_string(r.wid) + " other "
                    + std::to_string(r.item->otherDesktop) + "; ";
            }
            for (const ListedWindow& w : desks.windowList(false)) {
                out += "[" + std::to_string(w.number) + " on " + std::to_string(w.onScreen) + " layer "
                    + std::to_string(w.layer) + " pid " + std::to_string(w.pid) + "]";
            }
            return out;
        }();
    xdotool({ "keydown", "alt", "key", "Tab", "keyup", "alt" });
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == xterms[1]; }));
    // The desktops are read from the server's notices, which may come after the window's focus.
    EXPECT_TRUE(waitUntil([&] { return desks.displays() && desks.displays()->first().current == 2u; }))
        << (desks.displays() ? desks.displays()->first().current.value_or(0) : 0);
    xdotool({ "set_desktop", "0" });
    xdotool({ "set_num_desktops", "1" });
    waitUntil([&] { return desks.displays() && desks.displays()->first().desktops.size() == 1; });
}

// Files dropped on Thunar's tile bring Thunar forward and open nothing: Thunar would open each with
// its own application. Thunar runs in a home of its own, without a session bus.
TEST_F(X11Switcher, FilesDroppedOnThunarsTileRaiseItAndOpenNothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        GTEST_SKIP() << "thunar is not installed";
    }
    QTemporaryDir home;
    const QString root = QDir(home.path()).canonicalPath();
    const QString shown = root + QStringLiteral("/shown");
    ASSERT_TRUE(QDir().mkpath(shown));
    const QString dropped = root + QStringLiteral("/dropped.txt");
    QFile file(dropped);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto env = [&](const char* name, const QString& value) {
        return std::string(name) + "=" + value.toStdString();
    };
    pid_t pid = 0;
    const quint32 thunar
        = startWindow({ "/usr/bin/env", env("HOME", root), env("XDG_CONFIG_HOME", root + "/config"),
                          env("XDG_CACHE_HOME", root + "/cache"), env("XDG_DATA_HOME", root + "/data"),
                          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "NO_AT_BRIDGE=1", "thunar",
                          shown.toStdString() },
            &pid);
    ASSERT_NE(thunar, 0u);
    clients.append(pid);
    ASSERT_TRUE(bringToFront(xterms[2]));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == xterms[2]; }));

    // A switcher whose drops are recorded, not opened.
    tap.reset();
    hooks.reset();
    SimFileActions opener;
    SwitcherDeps d = SwitcherDeps::of(ports);
    d.windows = [this] { return scan->list(true); };
    d.files = &opener;
    sw = std::make_unique<Switcher>(d);
    int tile = -1;
    ASSERT_TRUE(waitUntil([&] {
        if (sw->isOpen()) {
            sw->cancel();
        }
        sw->step(false, 0, true);
        const QList<SwitchTile*> tiles = sw->tiles();
        for (int i = 0; i < tiles.size(); ++i) {
            if (tiles[i]->text() == QStringLiteral("shown - Thunar")) {
                tile = i;
            }
        }
        return tile >= 0;
    }));
    EXPECT_TRUE(sw->drop({ dropped }, tile));
    EXPECT_TRUE(opener.openedWith().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == thunar; }));
}

// Shortly after its start the switcher readies what its first opening would make on X11: the
// panel's window with its backing store and the window the keyboard grab is held on. At rest
// nothing of it is mapped, no window is listed, the keyboard stays with the xterm, and Alt+Tab then
// works as before.
TEST_F(X11Switcher, PreparedAtRestNothingIsMappedAndTheKeyboardStaysFree)
{
    SKIP_UNLESS_XCB();
    const QList<quint32> listed = clientList();
    sw->prepare();
    settle(300);
    QWidget* panel = sw->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(QString::fromStdString(rig().run({ "xwininfo", "-id", std::to_string(panel->winId()) }))
                    .contains(QLatin1String("IsUnMapped")));
    ASSERT_NE(panel->backingStore(), nullptr);
    EXPECT_EQ(panel->backingStore()->size(), panel->size()) << "made at rest, not at the first paint";
    EXPECT_FALSE(ports.eventTap->keyboardTaken());
    EXPECT_EQ(clientList(), listed);
    xdotool({ "keydown", "alt", "key", "Tab", "keyup", "alt" });
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == xterms[1]; }));
    EXPECT_TRUE(waitUntil([&] { return !sw->isOpen() && !ports.eventTap->keyboardTaken(); }));
}

// The desktops of windows and of the screen are read once and then kept until the window manager
// changes them: an Alt+Tab asks every window's desktop, and no answer waits on the X server.
TEST_F(X11Switcher, DesktopsAreReadAgainOnlyWhenTheyChange)
{
    Desktops& desks = *ports.desktops;
    xdotool({ "set_num_desktops", "2" });
    ASSERT_TRUE(
        waitUntil([&] { return desks.displays() && desks.displays()->first().desktops.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return desks.desktopsOf(xterms[1]) == QList<quint64> { 1 }; }));
    const quint64 sent = backend->requestsSent();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(desks.desktopsOf(xterms[1]), QList<quint64> { 1 });
        ASSERT_TRUE(desks.displays());
        EXPECT_EQ(desks.displays()->first().current, 1u);
    }
    EXPECT_EQ(backend->requestsSent(), sent) << "asked the X server again";
    xdotool({ "set_desktop_for_window", QString::number(xterms[1]), "1" });
    EXPECT_TRUE(waitUntil([&] { return desks.desktopsOf(xterms[1]) == QList<quint64> { 2 }; }));
    xdotool({ "set_desktop", "1" });
    EXPECT_TRUE(waitUntil([&] { return desks.displays() && desks.displays()->first().current == 2u; }));
    xdotool({ "set_desktop", "0" });
    xdotool({ "set_num_desktops", "1" });
    EXPECT_TRUE(
        waitUntil([&] { return desks.displays() && desks.displays()->first().desktops.size() == 1; }));
}

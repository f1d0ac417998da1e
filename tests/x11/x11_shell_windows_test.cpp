#include "x11_support.h"

#include "tests/ui_watchdog.h"

#include "platform/port/screens.h"
#include "platform/port/shell_windows.h"
#include "platform/x11/x11_platform.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// A window of ours as the bar makes its panel: frameless, never activated.
std::unique_ptr<QWidget> panel(const QRect& qtGeometry)
{
    auto w = std::make_unique<QWidget>(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFixedSize(qtGeometry.size());
    w->setGeometry(qtGeometry);
    w->show();
    return w;
}

// The same window, made but not shown yet.
std::unique_ptr<QWidget> unshownPanel(const QRect& qtGeometry)
{
    auto w = std::make_unique<QWidget>(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFixedSize(qtGeometry.size());
    w->setGeometry(qtGeometry);
    return w;
}

// The bar `id`, 44 pixels at the bottom of a 1920 x 1080 screen, as the window manager keeps a dock:
// its strut reserved, never focused, where it was placed; a maximised `xterm` ends above it, and
// clicking the bar leaves the xterm active.
void expectABottomDock(quint32 id, quint32 xterm)
{
    EXPECT_EQ(xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL")),
        QStringLiteral("0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 1919"));
    EXPECT_TRUE(QString::fromStdString(rig().run({ "xprop", "-id", std::to_string(id), "WM_HINTS" }))
                    .contains(QLatin1String("input or input focus: False")));
    EXPECT_TRUE(waitUntil([&] { return clientOf(id) == QRect(0, 1036, 1920, 44); }));

    // A maximised xterm ends above the bar.
    rig().run({ "wmctrl", "-i", "-r", std::to_string(xterm), "-b", "add,maximized_vert,maximized_horz" });
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frameOf(xterm);
        return f.height() > 900 && f.y() + f.height() <= 1036;
    })) << "frame bottom "
        << frameOf(xterm).y() + frameOf(xterm).height();

    // Clicking the bar takes no focus from the xterm.
    ASSERT_TRUE(bringToFront(xterm));
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("1060"),
        QStringLiteral("click"), QStringLiteral("1") });
    settle(300);
    EXPECT_EQ(activeWindow(), xterm);
}

} // namespace

TEST(X11ShellWindows, ABarIsADockOnEveryDesktopWithItsStrut)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    const quint32 xterm = startWindow({ "xterm" });
    ASSERT_NE(xterm, 0u);
    // The bar at the bottom of a 1920 x 1080 screen: interface y 0...44.
    auto bar = panel(QRect(0, 1036, 1920, 44));
    const quint32 id = quint32(bar->winId());
    ASSERT_TRUE(waitUntil([&] { return clientList().contains(id); }));
    backend->shellWindows().makeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 44), false, true);

    EXPECT_TRUE(waitUntil([&] {
        return xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE")) == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")
            && xprop(id, QStringLiteral("_NET_WM_DESKTOP")) == QLatin1String("4294967295");
    })) << xprop(id, QStringLiteral("_NET_WM_DESKTOP")).toStdString();
    expectABottomDock(id, xterm);
    // Our own strut is not taken off the screen's visible frame: the shell subtracts its bar itself.
    EXPECT_EQ(backend->screens().screens().first().visibleFrame, Rect(0, 0, 1920, 1080));
}

TEST(X11ShellWindows, ATopBarWithoutReserveHasNoStrut)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    auto bar = panel(QRect(0, 0, 1920, 32));
    const quint32 id = quint32(bar->winId());
    ASSERT_TRUE(waitUntil([&] { return clientList().contains(id); }))
        << std::hex << id << " " << rig().run({ "xwininfo", "-root", "-tree" })
        << rig().run({ "xprop", "-id", std::to_string(id) });
    backend->shellWindows().makeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 1048, 1920, 32), true, true);
    EXPECT_TRUE(waitUntil([&] {
        return xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL"))
            == QLatin1String("0, 0, 32, 0, 0, 0, 0, 0, 0, 1919, 0, 0");
    }));
    backend->shellWindows().makeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 1048, 1920, 32), true, false);
    EXPECT_TRUE(waitUntil([&] { return xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL")).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return clientOf(id) == QRect(0, 0, 1920, 32); }));
}

// As the shell makes its bar: told before it is shown, so the window manager takes it on as a dock
// the first time, and nothing waits for the window manager meanwhile.
TEST(X11ShellWindows, ABarToldBeforeItIsShownIsADockAtOnce)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    const quint32 xterm = startWindow({ "xterm" });
    ASSERT_NE(xterm, 0u);
    auto bar = unshownPanel(QRect(0, 1036, 1920, 44));
    const quint32 id = quint32(bar->winId());
    {
        UiWatchdog dog;
        backend->shellWindows().makeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 44), false, true);
        bar->show();
        // Back in the event loop: the watchdog's call answered now tells how long the UI was held.
        settle(50);
    }
    ASSERT_TRUE(waitUntil([&] { return clientList().contains(id); }));
    EXPECT_EQ(xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE")), QLatin1String("_NET_WM_WINDOW_TYPE_DOCK"));
    EXPECT_EQ(xprop(id, QStringLiteral("_NET_WM_DESKTOP")), QLatin1String("4294967295"));
    expectABottomDock(id, xterm);
}

// A bar that grows, told again where it is: its strut and its frame follow, it stays a dock, and
// nothing waits for the window manager; then without its reservation, no strut.
TEST(X11ShellWindows, ABarPlacedAgainMovesItsStrutWhereItStands)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    auto bar = unshownPanel(QRect(0, 1036, 1920, 44));
    const quint32 id = quint32(bar->winId());
    backend->shellWindows().makeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 44), false, true);
    bar->show();
    ASSERT_TRUE(waitUntil([&] { return clientList().contains(id); }));
    ASSERT_TRUE(waitUntil([&] { return clientOf(id) == QRect(0, 1036, 1920, 44); }));

    // As the bar takes a new height: its window first, then the window system told.
    bar->setFixedSize(1920, 60);
    bar->setGeometry(QRect(0, 1020, 1920, 60));
    {
        UiWatchdog dog;
        backend->shellWindows().placeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 60), false, true);
        settle(50);
    }
    EXPECT_TRUE(waitUntil([&] {
        return xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL"))
            == QLatin1String("0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 1919");
    })) << xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return clientOf(id) == QRect(0, 1020, 1920, 60); }));
    EXPECT_EQ(xprop(id, QStringLiteral("_NET_WM_WINDOW_TYPE")), QLatin1String("_NET_WM_WINDOW_TYPE_DOCK"));
    EXPECT_TRUE(clientList().contains(id));

    backend->shellWindows().placeBar(id, Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 60), false, false);
    EXPECT_TRUE(waitUntil([&] { return xprop(id, QStringLiteral("_NET_WM_STRUT_PARTIAL")).isEmpty(); }));
    EXPECT_EQ(clientOf(id), QRect(0, 1020, 1920, 60));
}

namespace {

// The key presses a widget receives: how many, and the last one's key and text.
struct PrimedKeyPresses : QObject {
    int count = 0;
    int key = -1;
    QString text;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* press = static_cast<QKeyEvent*>(event);
            ++count;
            key = press->key();
            text = press->text();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The input method is readied by a key press that reaches our window only, carries no character,
// and leaves a focused field's text as it was.
TEST(X11ShellWindows, PrimingTheKeysTypesNothing)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    QLineEdit field;
    field.setText(QStringLiteral("kept"));
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(waitUntil([&] { return clientList().contains(quint32(field.winId())); }));
    PrimedKeyPresses presses;
    field.installEventFilter(&presses);

    ASSERT_TRUE(backend->shellWindows().primeKeys(quintptr(field.winId())));
    EXPECT_TRUE(waitUntil([&] { return presses.count == 1; }));
    settle(100);
    EXPECT_EQ(presses.count, 1);
    EXPECT_EQ(presses.key, 0);
    EXPECT_EQ(presses.text, QString());
    EXPECT_EQ(field.text(), QStringLiteral("kept"));
    field.removeEventFilter(&presses);
}

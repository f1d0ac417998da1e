/*
 * Runs a real xterm on the test desktop and checks the Accessibility port against what X and the
 * window manager report for it. The fixture opens a backend and one xterm for each test; tests
 * then address that window through an element built from its process id and X window id. Requests
 * go in through the port, and their effects are read back both from X and through the port. X, the
 * window manager and the port catch up at different moments, so results are mostly polled with
 * waitUntil rather than read once.
 */
#include "x11_support.h"

#include "platform/port/accessibility.h"
#include "platform/port/workspace.h"
#include "platform/x11/x11_platform.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRegularExpression>

#include <atomic>
#include <thread>

namespace {

// The order matters: tests read the answers by index, so position must stay at 1 and size at 2,
// where axFrame() expects them.
const QStringList sixFacts { QStringLiteral("AXSubrole"), QStringLiteral("AXPosition"),
    QStringLiteral("AXSize"), QStringLiteral("AXTitle"), QStringLiteral("AXMinimized"),
    QStringLiteral("AXFullScreen") };

struct X11AxTest : ::testing::Test {
    std::unique_ptr<X11Backend> backend;
    pid_t pid = 0;
    quint32 xterm = 0;

    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps GoogleTest from running the test body, so the
        // tests use backend and xterm without checking them.
        SKIP_WITHOUT_RIG();
        backend = openBackend();
        ASSERT_TRUE(backend);
        // For xterm the 80x24 counts character cells, while +200+150 is an offset in pixels. The
        // raise test relies on this place for its overlap.
        xterm = startWindow({ "xterm", "-geometry", "80x24+200+150" }, &pid);
        ASSERT_NE(xterm, 0u);
    }

    Accessibility& ax() { return backend->accessibility(); }
    // Built locally without asking the backend, so it can still name a window that has closed. It
    // carries the fixture's pid and therefore fits only windows of that xterm.
    AxElement window(quint32 w) { return AxElement { AxElement::Role::Window, pid, w }; }

    // Gives nullopt both when the request fails and when position or size has another type. Tests
    // wait for a value here to know that the backend has the window before they act on it.
    std::optional<Rect> axFrame(quint32 w)
    {
        QList<AxValue> v;
        if (ax().copyAttributes(window(w), sixFacts, &v) != AxError::Success) {
            return std::nullopt;
        }
        const auto p = v[1].toPoint();
        const auto s = v[2].toSize();
        return p && s ? std::optional<Rect>(Rect(*p, *s)) : std::nullopt;
    }

    static Rect rectOf(const QRect& r) { return Rect(r.x(), r.y(), r.width(), r.height()); }
};

} // namespace

TEST_F(X11AxTest, TheSixFactsOfAWindowAreWhatTheWindowManagerShows)
{
    QList<AxValue> v;
    ASSERT_TRUE(
        waitUntil([&] { return ax().copyAttributes(window(xterm), sixFacts, &v) == AxError::Success; }));
    // Checked with ASSERT because the lines below index up to v[5].
    ASSERT_EQ(v.size(), 6);
    EXPECT_EQ(v[0].toText(), QStringLiteral("AXStandardWindow"));
    // Accessibility coordinates are the root's on a desktop whose first monitor is at 0,0.
    EXPECT_EQ(Rect(*v[1].toPoint(), *v[2].toSize()), rectOf(frameOf(xterm)));
    EXPECT_EQ(v[3].toText(), QStringLiteral("xterm"));
    EXPECT_EQ(v[4].toBoolean(), false);
    EXPECT_EQ(v[5].toBoolean(), false);
    // The frame is the client grown by what openbox draws around it.
    EXPECT_GT(frameOf(xterm).height(), clientOf(xterm).height());
}

TEST_F(X11AxTest, TheNetTitleWinsAndIsReadAsUtf8)
{
    // The 8u format makes xprop store the text as UTF8_STRING. Only _NET_WM_NAME changes, so
    // WM_NAME keeps the old title and a reader preferring it would fail. The text is not ASCII on
    // purpose: Ü is the two bytes C3 9C, which read as Latin-1 would give two characters.
    rig().run({ "xprop", "-id", std::to_string(xterm), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME",
        "Überschrift ✓" });
    AxValue title;
    // The text is part of the condition because reading the old title succeeds as well.
    EXPECT_TRUE(waitUntil([&] {
        return ax().copyAttribute(window(xterm), QStringLiteral("AXTitle"), &title) == AxError::Success
            && title.toText() == QStringLiteral("Überschrift ✓");
    })) << title.toText().value_or(QString()).toStdString();
}

TEST_F(X11AxTest, AnApplicationListsItsWindowsAndItsLastActiveOneIsItsFocusedWindow)
{
    const AxElement app = ax().applicationElement(pid);
    AxValue windows;
    ASSERT_TRUE(waitUntil(
        [&] { return ax().copyAttribute(app, QStringLiteral("AXWindows"), &windows) == AxError::Success; }));
    ASSERT_EQ(windows.toArray()->size(), 1);
    EXPECT_EQ(windows.toArray()->first().toElement(), window(xterm));
    ASSERT_TRUE(bringToFront(xterm));
    AxValue focused;
    EXPECT_TRUE(waitUntil([&] {
        return ax().copyAttribute(app, QStringLiteral("AXFocusedWindow"), &focused) == AxError::Success
            && focused.toElement() == window(xterm);
    }));
    // Starts at 0, which is no window, so a call that reports success without filling it in fails
    // the comparison below.
    quint32 number = 0;
    EXPECT_EQ(ax().windowNumber(window(xterm), &number), AxError::Success);
    EXPECT_EQ(number, xterm);
    qint32 owner = 0;
    EXPECT_EQ(ax().pid(window(xterm), &owner), AxError::Success);
    EXPECT_EQ(owner, pid);
}

TEST_F(X11AxTest, MovesPlaceTheFrameAndSizesTheClientWithinXtermsCells)
{
    ASSERT_TRUE(waitUntil([&] { return axFrame(xterm).has_value(); }));
    EXPECT_EQ(
        ax().setAttribute(window(xterm), QStringLiteral("AXPosition"), AxValue::point(Point { 40, 30 })),
        AxError::Success);
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXSize"), AxValue::size(Size { 700, 400 })),
        AxError::Success);
    // The position must match exactly, but xterm sizes itself in whole character cells, so the
    // size may be off by less than 20 pixels each way: a 690x395 frame passes, one 675 wide does
    // not.
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frameOf(xterm);
        return f.topLeft() == QPoint(40, 30) && std::abs(f.width() - 700) < 20
            && std::abs(f.height() - 400) < 20;
    })) << "frame "
        << frameOf(xterm).x() << "," << frameOf(xterm).y() << " " << frameOf(xterm).width() << "x"
        << frameOf(xterm).height();
    // The model follows: what Accessibility reads is what X shows.
    EXPECT_TRUE(waitUntil([&] { return axFrame(xterm) == rectOf(frameOf(xterm)); }));
}

TEST_F(X11AxTest, MinimisingAndBringingBack)
{
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXMinimized"), AxValue::boolean(true)),
        AxError::Success);
    EXPECT_TRUE(waitUntil([&] { return isMinimised(xterm); }));
    AxValue minimized;
    EXPECT_TRUE(waitUntil([&] {
        return ax().copyAttribute(window(xterm), QStringLiteral("AXMinimized"), &minimized)
            == AxError::Success
            && minimized.toBoolean() == true;
    }));
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXMinimized"), AxValue::boolean(false)),
        AxError::Success);
    // Restoring must also activate the window; being visible again is not enough.
    EXPECT_TRUE(waitUntil([&] { return !isMinimised(xterm) && activeWindow() == xterm; }));
}

TEST_F(X11AxTest, FullScreenIsAWindowManagerState)
{
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXFullScreen"), AxValue::boolean(true)),
        AxError::Success);
    EXPECT_TRUE(waitUntil([&] {
        return xprop(xterm, QStringLiteral("_NET_WM_STATE"))
            .contains(QLatin1String("_NET_WM_STATE_FULLSCREEN"));
    }));
    AxValue v;
    EXPECT_TRUE(waitUntil([&] {
        return ax().copyAttribute(window(xterm), QStringLiteral("AXFullScreen"), &v) == AxError::Success
            && v.toBoolean() == true;
    }));
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXFullScreen"), AxValue::boolean(false)),
        AxError::Success);
    EXPECT_TRUE(waitUntil([&] {
        return !xprop(xterm, QStringLiteral("_NET_WM_STATE"))
                    .contains(QLatin1String("_NET_WM_STATE_FULLSCREEN"));
    }));
}

TEST_F(X11AxTest, RaiseBringsAWindowToTheTopOfTheStack)
{
    // Placed 60 right of and 50 below the first xterm so that the two overlap and the stacking
    // order decides which one is hit at 300,250.
    const quint32 other = startWindow({ "xterm", "-geometry", "80x24+260+200" });
    ASSERT_NE(other, 0u);
    // _NET_CLIENT_LIST_STACKING runs from bottom to top, so the last id is the topmost window:
    // "0x1400003, 0x1800003" gives 0x1800003. An empty list gives 0, which matches no window.
    auto topmost = [] {
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        QList<quint32> ids;
        for (auto it = hex.globalMatch(xprop(0, QStringLiteral("_NET_CLIENT_LIST_STACKING")));
             it.hasNext();) {
            ids << it.next().captured().toUInt(nullptr, 16);
        }
        return ids.isEmpty() ? 0u : ids.last();
    };
    // The other window has to be on top first, or the raise below could pass without doing
    // anything.
    ASSERT_TRUE(waitUntil([&] { return topmost() == other; }));
    EXPECT_EQ(ax().performAction(window(xterm), QStringLiteral("AXRaise")), AxError::Success);
    EXPECT_TRUE(waitUntil([&] { return topmost() == xterm; }));
    // The element at a point of the overlap is the raised window.
    AxElement hit;
    EXPECT_TRUE(waitUntil([&] {
        return ax().elementAtPosition(ax().systemWideElement(), Point { 300, 250 }, &hit) == AxError::Success
            && hit == window(xterm);
    }));
    EXPECT_EQ(ax().elementAtPosition(ax().systemWideElement(), Point { 1900, 10 }, &hit), AxError::NoValue);
}

TEST_F(X11AxTest, TheCloseButtonClosesTheWindowAndItsElementDies)
{
    AxValue button;
    ASSERT_TRUE(waitUntil([&] {
        return ax().copyAttribute(window(xterm), QStringLiteral("AXCloseButton"), &button)
            == AxError::Success;
    }));
    // Success covers the press itself; the window leaving the client list and the process ending
    // are waited for separately.
    EXPECT_EQ(ax().performAction(*button.toElement(), QStringLiteral("AXPress")), AxError::Success);
    EXPECT_TRUE(waitUntil([&] { return !clientList().contains(xterm); }));
    EXPECT_TRUE(waitUntil([&] { return rig().clientEnded(pid); }));

    // A dead element: every call says so, and a request of several fails as a whole.
    QList<AxValue> v;
    EXPECT_TRUE(waitUntil(
        [&] { return ax().copyAttributes(window(xterm), sixFacts, &v) == AxError::InvalidElement; }));
    AxValue one;
    EXPECT_EQ(ax().copyAttribute(window(xterm), QStringLiteral("AXTitle"), &one), AxError::InvalidElement);
    // The value is a well-formed point, so the error comes from the dead element and not from the
    // argument.
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXPosition"), AxValue::point({})),
        AxError::InvalidElement);
    EXPECT_EQ(ax().performAction(window(xterm), QStringLiteral("AXRaise")), AxError::InvalidElement);
}

TEST_F(X11AxTest, MissingAttributesAndBadValuesAreKeptApart)
{
    QList<AxValue> v;
    // A request for several attributes succeeds although one is unknown; the error then sits in
    // that attribute's own slot. Asked for alone, the same name fails the call itself.
    ASSERT_TRUE(waitUntil([&] {
        return ax().copyAttributes(
                   window(xterm), { QStringLiteral("AXTitle"), QStringLiteral("AXNoSuchThing") }, &v)
            == AxError::Success;
    }));
    EXPECT_EQ(v[1].toError(), AxError::AttributeUnsupported);
    AxValue out;
    EXPECT_EQ(ax().copyAttribute(window(xterm), QStringLiteral("AXNoSuchThing"), &out),
        AxError::AttributeUnsupported);
    EXPECT_EQ(
        ax().setAttribute(window(xterm), QStringLiteral("AXPosition"), AxValue::text(QStringLiteral("x"))),
        AxError::IllegalArgument);
    // The right type with an infinite width: the number is refused, not the kind of value.
    EXPECT_EQ(ax().setAttribute(window(xterm), QStringLiteral("AXSize"), AxValue::size(Size { qInf(), 10 })),
        AxError::IllegalArgument);
    EXPECT_EQ(ax().performAction(window(xterm), QStringLiteral("AXZoom")), AxError::ActionUnsupported);
    // An element that names nothing is a bad argument, whereas the well-formed element of an
    // unknown process in the next check is an invalid element.
    EXPECT_EQ(ax().copyAttribute(AxElement {}, QStringLiteral("AXTitle"), &out), AxError::IllegalArgument);
    EXPECT_EQ(ax().copyAttribute(ax().applicationElement(999999), QStringLiteral("AXWindows"), &out),
        AxError::InvalidElement);
}

TEST_F(X11AxTest, DialogsAndTransientWindowsAreDialogs)
{
    // winId() is an X window id only under Qt's xcb platform.
    SKIP_UNLESS_XCB();
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("owner"));
    main.resize(300, 200);
    main.show();
    // The parent makes Qt mark the dialog as transient for main. It must be declared after main:
    // it is then destroyed first, before main would delete it as a child.
    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("a dialog"));
    dialog.resize(200, 100);
    dialog.show();
    const qint32 own = qint32(::getpid());
    // Uses this process's pid, since window() would put in the xterm's. A failed read gives an
    // empty string, so the wait simply goes on.
    const auto subrole = [&](quint64 id) {
        AxValue v;
        ax().copyAttribute(AxElement { AxElement::Role::Window, own, id }, QStringLiteral("AXSubrole"), &v);
        return v.toText().value_or(QString());
    };
    const quint64 mainId = main.winId();
    const quint64 dialogId = dialog.winId();
    EXPECT_TRUE(waitUntil([&] { return subrole(dialogId) == QLatin1String("AXDialog"); }))
        << subrole(dialogId).toStdString();
    EXPECT_EQ(subrole(mainId), QStringLiteral("AXStandardWindow"));
    // The shell's own process is there, but not as an application a bar lists.
    EXPECT_EQ(backend->workspace().applicationWithPid(own)->activationPolicy(), ActivationPolicy::Accessory);
}

TEST_F(X11AxTest, ReadsFromAnotherThreadWhileTheWindowMoves)
{
    // The reader starts only once the window is known, or its early failures would count as bad.
    ASSERT_TRUE(waitUntil([&] { return axFrame(xterm).has_value(); }));
    std::atomic<int> good { 0 }, bad { 0 };
    std::atomic<bool> stop { false };
    // The thread captures locals by reference and must be joined before they go. The checks up to
    // the join are therefore EXPECT: an ASSERT would return early and destroy a joinable thread,
    // which terminates the program.
    std::thread reader([&] {
        while (!stop) {
            QList<AxValue> v;
            if (ax().copyAttributes(window(xterm), sixFacts, &v) == AxError::Success && v.size() == 6
                && v[1].toPoint() && v[2].toSize()) {
                ++good;
            } else {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 10; ++i) {
        // The x positions run from 50 to 50 + 10 * 9 = 140, the place awaited below.
        ax().setAttribute(
            window(xterm), QStringLiteral("AXPosition"), AxValue::point(Point { 50.0 + 10 * i, 60 }));
        settle(20);
    }
    EXPECT_TRUE(waitUntil([&] { return frameOf(xterm).topLeft() == QPoint(140, 60); }));
    EXPECT_TRUE(waitUntil([&] { return axFrame(xterm) && axFrame(xterm)->origin == (Point { 140, 60 }); }));
    stop = true;
    reader.join();
    // Shows that the reader got answers at all; without it, zero bad reads could mean that it
    // never ran.
    EXPECT_GT(good.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

// The shell on a screen whose device pixels are not Qt's logical ones: X measures in the first, Qt's
// widgets in the second, and the backend converts at its edge.
#include "x11_support.h"

#include "platform/x11/x11_scale.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

TEST(X11Scale, ConvertsBetweenDevicePixelsAndQtsLogicalOnesPerScreen)
{
    // Qt keeps each screen's corner where X has it and divides the distances from it.
    const QList<X11ScaleArea> one { { QPoint(0, 0), QSize(1280, 720), 2 } };
    const QList<X11ScaleArea> two { { QPoint(2560, 0), QSize(1280, 720), 2 },
        { QPoint(0, 0), QSize(1280, 720), 2 } };
    const QList<X11ScaleArea> mixed { { QPoint(0, 0), QSize(1920, 1080), 1 },
        { QPoint(1920, 0), QSize(1280, 720), 1.5 } };
    struct Case {
        const char* what;
        QList<X11ScaleArea> areas;
        QRect device;
        QRect logical;
    };
    const Case cases[] = {
        { "the whole screen", one, QRect(0, 0, 2560, 1440), QRect(0, 0, 1280, 720) },
        { "a bar at the bottom", one, QRect(0, 1352, 2560, 88), QRect(0, 676, 1280, 44) },
        { "the right one of two", two, QRect(2560 + 200, 100, 800, 600), QRect(2560 + 100, 50, 400, 300) },
        { "the left one of two", two, QRect(200, 100, 800, 600), QRect(100, 50, 400, 300) },
        { "a screen at ratio one", mixed, QRect(10, 20, 300, 200), QRect(10, 20, 300, 200) },
        { "beside it at one and a half", mixed, QRect(1920 + 300, 150, 600, 300),
            QRect(1920 + 200, 100, 400, 200) },
        { "without Qt's screens", {}, QRect(5, 6, 7, 8), QRect(5, 6, 7, 8) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Scale::toLogical(c.device, c.areas), c.logical) << c.what;
        EXPECT_EQ(X11Scale::toDevice(c.logical, c.areas), c.device) << c.what;
    }
}

// What is placed against a monitor's edges stays on the monitor: at one and a half Qt makes a
// 2560-pixel monitor 1707 wide (rounded), and 1707 logical pixels are 2561 device ones.
TEST(X11Scale, AMonitorsLogicalFrameStaysWithinItsPixels)
{
    const QList<X11ScaleArea> half { { QPoint(0, 0), QSize(1707, 960), 1.5 } };
    const QList<X11ScaleArea> laptop { { QPoint(0, 0), QSize(911, 512), 1.5 } };
    const QList<X11ScaleArea> two { { QPoint(0, 0), QSize(1280, 720), 2 } };
    struct Case {
        const char* what;
        QList<X11ScaleArea> areas;
        QRect device;
        QRect logical;
    };
    const Case cases[] = {
        { "2560 by 1440 at one and a half", half, QRect(0, 0, 2560, 1440), QRect(0, 0, 1706, 960) },
        { "its work area above a bar", half, QRect(0, 0, 2560, 1374), QRect(0, 0, 1706, 916) },
        { "1366 by 768 at one and a half", laptop, QRect(0, 0, 1366, 768), QRect(0, 0, 910, 512) },
        { "at two nothing is lost", two, QRect(0, 0, 2560, 1440), QRect(0, 0, 1280, 720) },
    };
    for (const Case& c : cases) {
        const QRect logical = X11Scale::toLogicalWithin(c.device, c.areas);
        EXPECT_EQ(logical, c.logical) << c.what;
        EXPECT_TRUE(c.device.contains(X11Scale::toDevice(logical, c.areas))) << c.what;
    }
}

namespace {

QRect geometryOf(quint32 window)
{
    return clientOf(window);
}

} // namespace

// The ways Qt comes to a device pixel ratio on X: its scale factor from the environment, or the
// desktop's Xft.dpi (read against 96, not rounded), which is how most desktops set it.
struct ScaledScreen {
    const char* name;
    const char* scaleFactor; // QT_SCALE_FACTOR, or none
    int xftDpi; // Xft.dpi in the root window's resources, or 0
    double ratio;
};

class X11HiDpi : public ::testing::TestWithParam<ScaledScreen> { };

TEST_P(X11HiDpi, TheBarStandsAtTheScreensBottomWithItsStrutAndStartAndTheSwitcherOpenOnTheScreen)
{
    SKIP_WITHOUT_RIG();
    const ScaledScreen& c = GetParam();
    X11Rig::Desktop large;
    std::string why;
    if (!large.start({ "--size", "2560x1440" }, &why)) {
        GTEST_SKIP() << why;
    }
    OnOtherDesktop on(large);
    const QRect screen(0, 0, 2560, 1440);
    if (c.xftDpi) {
        const std::string resources = "Xft.dpi: " + std::to_string(c.xftDpi) + "\n";
        ASSERT_EQ(rig().run({ "sh", "-c", "printf '" + resources + "' | xrdb -nocpp -merge" }), "");
        ASSERT_TRUE(xprop(0, QStringLiteral("RESOURCE_MANAGER")).contains(QString::number(c.xftDpi)));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(
            startWindow({ "xterm", "-geometry", "60x20+" + std::to_string(200 + 300 * i) + "+200" }), 0u);
    }

    QTemporaryDir config;
    const QString program = config.filePath(QStringLiteral("malvory-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
    std::vector<std::string> argv { "env", "-u", "QT_SCALE_FACTOR", "-u", "QT_SCREEN_SCALE_FACTORS", "-u",
        "QT_ENABLE_HIGHDPI_SCALING", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
        "XDG_CONFIG_HOME=" + config.path().toStdString() };
    if (c.scaleFactor) {
        argv.push_back(std::string("QT_SCALE_FACTOR=") + c.scaleFactor);
    }
    argv.push_back(program.toStdString());
    const pid_t shell = rig().startClient(argv);
    ASSERT_GT(shell, 0);
    const quint32 dock = waitForDockOf(shell);
    ASSERT_NE(dock, 0u) << "the program's bar did not appear as a dock";

    // Across the screen at its bottom edge, Qt's 44 pixels high in device pixels. Where the ratio is
    // no whole number the last device pixel may be left: a logical one covers one and a half.
    const int height = int(std::lround(44 * c.ratio));
    const int least = 2560 - int(std::ceil(c.ratio)) + 1;
    EXPECT_TRUE(waitUntil([&] {
        const QRect bar = geometryOf(dock);
        return screen.contains(bar) && bar.x() == 0 && bar.width() >= least && bar.bottom() == 1439
            && bar.height() == height;
    })) << "the bar's window is at "
        << geometryOf(dock).x() << "," << geometryOf(dock).y() << " " << geometryOf(dock).width() << "x"
        << geometryOf(dock).height();
    EXPECT_EQ(xprop(dock, QStringLiteral("_NET_WM_STRUT_PARTIAL")).toStdString(),
        QStringLiteral("0, 0, 0, %1, 0, 0, 0, 0, 0, 0, 0, %2")
            .arg(height)
            .arg(geometryOf(dock).right())
            .toStdString())
        << "the strut is not the bar's height";

    auto opened = [&](const QList<quint32>& before) {
        quint32 found = 0;
        waitUntil(
            [&] {
                for (quint32 w : shownWindowsOf(shell)) {
                    if (!before.contains(w) && geometryOf(w).width() > 100) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            15000);
        return found;
    };
    auto describe = [&](quint32 w) {
        const QRect r = geometryOf(w);
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };

    // Start: its button is the bar's first, square, at its left end.
    QList<quint32> before = shownWindowsOf(shell);
    const QRect bar = geometryOf(dock);
    xdotool({ QStringLiteral("mousemove"), QString::number(bar.x() + bar.height() / 2),
        QString::number(bar.center().y()), QStringLiteral("click"), QStringLiteral("1") });
    const quint32 start = opened(before);
    ASSERT_NE(start, 0u) << "Start did not open";
    EXPECT_TRUE(screen.contains(geometryOf(start))) << "Start is at " << describe(start);
    EXPECT_LE(geometryOf(start).bottom(), bar.top()) << "Start is at " << describe(start) << ", over the bar";
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(waitUntil([&] { return !shownWindowsOf(shell).contains(start); }));

    before = shownWindowsOf(shell);
    xdotool({ "keydown", "alt", "key", "Tab" });
    const quint32 switcher = opened(before);
    EXPECT_NE(switcher, 0u) << "the switcher did not open";
    if (switcher) {
        EXPECT_TRUE(screen.contains(geometryOf(switcher))) << "the switcher is at " << describe(switcher);
    }
    xdotool({ "keyup", "alt" });

    EXPECT_EQ(rig().endClient(shell, 10000), 0);
}

INSTANTIATE_TEST_SUITE_P(X11Program, X11HiDpi,
    ::testing::Values(ScaledScreen { "ScaleFactorTwo", "2", 0, 2 },
        ScaledScreen { "XftDpi192", nullptr, 192, 2 }, ScaledScreen { "XftDpi144", nullptr, 144, 1.5 }),
    [](const ::testing::TestParamInfo<ScaledScreen>& info) { return std::string(info.param.name); });

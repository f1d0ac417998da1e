#include "x11_support.h"

#include "platform/port/workspace.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_platform.h"

#include <QImage>
#include <QScopeGuard>

#include <csignal>
#include <thread>

namespace {

// How many pixels a bar button would actually draw.
int opaquePixels(const QImage& icon)
{
    const QImage img = icon.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            n += qAlpha(img.pixel(x, y)) > 0x80 ? 1 : 0;
        }
    }
    return n;
}

} // namespace

// xclock has no desktop entry and sets no _NET_WM_ICON; its button must still show something.
TEST(X11AppIcon, AClientWithNoDesktopEntryNorIconStillGetsAVisibleIcon)
{
    SKIP_WITHOUT_RIG();
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    Workspace& ws = backend->workspace();

    pid_t pid = 0;
    const quint32 clock = startWindow({ "xclock", "-geometry", "200x200+700+80" }, &pid);
    ASSERT_NE(clock, 0u);
    ASSERT_TRUE(xprop(clock, QStringLiteral("_NET_WM_ICON")).isEmpty()) << "this xclock brings its own icon";
    AppRef app;
    ASSERT_TRUE(waitUntil([&] { return (app = ws.applicationWithPid(qint32(pid))) != nullptr; }));

    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::Regular);
    const QImage icon = app->icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_GE(icon.width(), 16);
    EXPECT_GT(opaquePixels(icon), icon.width() * icon.height() / 4);
    ::kill(pid, SIGTERM);
}

// With an icon theme chosen, a program without a desktop entry or _NET_WM_ICON gets the theme's
// icon of a program (or of its class, where the theme has one), as the desktop's own panels show it.
TEST(X11AppIcon, AClientWithNoDesktopEntryNorIconGetsTheThemesProgramIcon)
{
    SKIP_WITHOUT_RIG();
    const QImage program = DesktopEntries::IconSearch(QStringLiteral("Adwaita"))
                               .find(QStringLiteral("application-x-executable"));
    if (program.isNull()) {
        GTEST_SKIP() << "no icon theme with a program icon is installed";
    }
    const QString before = DesktopEntries::iconTheme();
    DesktopEntries::setIconTheme(QStringLiteral("Adwaita"));
    const auto restore = qScopeGuard([&] { DesktopEntries::setIconTheme(before); });
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    pid_t pid = 0;
    const quint32 clock = startWindow({ "xclock", "-geometry", "200x200+700+80" }, &pid);
    ASSERT_NE(clock, 0u);
    AppRef app;
    ASSERT_TRUE(
        waitUntil([&] { return (app = backend->workspace().applicationWithPid(qint32(pid))) != nullptr; }));
    EXPECT_EQ(
        app->icon().convertToFormat(QImage::Format_ARGB32), program.convertToFormat(QImage::Format_ARGB32));
    ::kill(pid, SIGTERM);
}

// The bar reads icons on a background queue: a read off the main thread, before the main thread
// ever asked, still finds the desktop entry's icon (xterm) or the drawn stand-in (xclock).
TEST(X11AppIcon, AnIconReadOffTheMainThreadIsTheVisibleOne)
{
    SKIP_WITHOUT_RIG();
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    Workspace& ws = backend->workspace();
    const std::vector<std::vector<std::string>> programs {
        { "xterm", "-geometry", "40x5+40+80" },
        { "xclock", "-geometry", "200x200+700+80" },
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.front());
        pid_t pid = 0;
        ASSERT_NE(startWindow(program, &pid), 0u);
        AppRef app;
        ASSERT_TRUE(waitUntil([&] { return (app = ws.applicationWithPid(qint32(pid))) != nullptr; }));
        QImage icon;
        std::thread reader([&] { icon = app->icon(); });
        reader.join();
        EXPECT_FALSE(icon.isNull());
        EXPECT_GT(opaquePixels(icon), 0);
        ::kill(pid, SIGTERM);
    }
}

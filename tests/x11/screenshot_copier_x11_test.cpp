/*
 * Runs a ScreenshotCopier against a real temporary folder and the real X11 clipboard, while its
 * size checks run on the simulated clock. A PNG is written in two parts with a long pause between
 * them. The clipboard's change count must stay put during the pause and move only after the rest
 * is written. The picture is then read back through a separate program.
 */
#include "main/bar/screenshots/screenshot_copier.h"
#include "main/core/settings.h"
#include "platform/linux/linux_screenshot_folder.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/plist/plist.h"
#include "platform/sim/sim_desktop.h"
#include "x11_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A screenshot written slowly into the watched folder is on the desktop's clipboard once complete.
TEST(ScreenshotCopierX11, SlowlyWrittenScreenshotIsPastedWhole)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    SimDesktop sim; // settings and the clock of the size checks
    sim.install();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screencapture.plist"));
    {
        // The inner scope closes the file, so the whole plist is on disk before
        // LinuxScreenshotFolder is given its path.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(plist::writeXml(plist::Dict { { QStringLiteral("location"), dir.path() } }));
    }
    LinuxScreenshotFolder folders(config);
    QtClipboard clipboard;
    ScreenshotCopier copier(folders, clipboard, sim.scheduler());
    copier.start();
    ASSERT_TRUE(copier.watching());

    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    const int before = clipboard.changeCount();
    QFile shot(dir.filePath(QStringLiteral("Screenshot 2026-12-16 at 6.30.00 PM.png")));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
    shot.write(png.left(png.size() / 3));
    // QFile buffers writes; without the flush the first third might not be on disk during the
    // pause.
    shot.flush();
    // The writer pauses well beyond one size check while the watch has seen the file.
    for (int i = 0; i < 8; ++i) {
        settle(30);
        sim.scheduler().advance(ScreenshotCopier::sizeCheckDelay);
    }
    EXPECT_EQ(clipboard.changeCount(), before) << "half a picture reached the clipboard";
    shot.write(png.mid(png.size() / 3));
    shot.close();
    ASSERT_TRUE(waitUntil([&] {
        sim.scheduler().advance(ScreenshotCopier::sizeCheckDelay);
        return clipboard.changeCount() != before;
    }));

    // This process owns the clipboard and has to answer xclip's request, so it waits with
    // waitUntil instead of blocking on the process.
    QProcess xclipOut;
    xclipOut.start(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "image/png" });
    ASSERT_TRUE(waitUntil([&] { return xclipOut.state() == QProcess::NotRunning; }));
    const QImage pasted = QImage::fromData(xclipOut.readAllStandardOutput(), "PNG");
    EXPECT_EQ(pasted.size(), QSize(120, 80));
    EXPECT_EQ(pasted.pixelColor(60, 40), QColor(Qt::magenta));
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

} // namespace

#include "main/bar/screenshots/screenshot_copier.h"
#include "main/core/settings.h"
#include "platform/linux/linux_screen_capture.h"
#include "platform/linux/linux_screenshot_folder.h"
#include "platform/plist/plist.h"
#include "platform/sim/sim_desktop.h"
#include "pump.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

QByteArray pngBytes(QSize size, double dpi = 72)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    picture.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

struct ScreenshotCopierTest : ::testing::Test {
    SimDesktop sim;
    QTemporaryDir dir;
    std::unique_ptr<ScreenshotCopier> copier;

    ScreenshotCopierTest()
    {
        sim.install();
        sim.screenshotFolder().setPath(dir.path());
    }
    void start()
    {
        copier = std::make_unique<ScreenshotCopier>(sim.screenshotFolder(), sim.clipboard(), sim.scheduler());
        copier->start();
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    // The folder tells of a change; then the copier's size checks run their course.
    void changedAndWait(double seconds = 0.3)
    {
        sim.screenshotFolder().changed(copier->folder());
        sim.scheduler().advance(seconds);
    }
    // The size of the picture on the clipboard, if any.
    std::optional<QSize> clipboardPicture()
    {
        const auto picture = sim.clipboard().image();
        return picture ? std::optional<QSize>(picture->size()) : std::nullopt;
    }
};

TEST_F(ScreenshotCopierTest, OnlyNewScreenshotsAreCopied)
{
    write(at(QStringLiteral("Screenshot 2025-03-05 at 3.07.09 PM.png")), pngBytes({ 5, 5 }));
    start();
    changedAndWait();
    EXPECT_EQ(sim.clipboard().writes(), 0) << "what was there at start is never copied";

    struct Case {
        const char* name;
        bool marked;
        bool copied;
    } cases[] = {
        { "Screenshot 2025-03-05 at 3.08.00 PM.png", false, true },
        { "Screen Shot 2019-01-01 at 1.00.00.PNG", false, true },
        { ".Screenshot hidden.png", false, false },
        { "Screenshot notes.txt", false, false },
        { "holiday.png", false, false },
        { "capture-0001.png", true, true },
    };
    int width = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = sim.clipboard().writes();
        const QString path = at(QString::fromUtf8(c.name));
        write(path, pngBytes({ ++width, 7 }));
        if (c.marked) {
            sim.screenshotFolder().markAsScreenCapture(path);
        }
        changedAndWait();
        EXPECT_EQ(sim.clipboard().writes(), before + (c.copied ? 1 : 0));
        if (c.copied) {
            EXPECT_EQ(clipboardPicture(), QSize(width, 7));
        }
    }

    // Two at once: only the last, by name.
    write(at(QStringLiteral("Screenshot B.png")), pngBytes({ 20, 2 }));
    write(at(QStringLiteral("Screenshot C.png")), pngBytes({ 30, 3 }));
    const int before = sim.clipboard().writes();
    changedAndWait();
    EXPECT_EQ(sim.clipboard().writes(), before + 1);
    EXPECT_EQ(clipboardPicture(), QSize(30, 3));
}

// A picture still being written reaches the clipboard only once whole, however long the writer pauses.
TEST_F(ScreenshotCopierTest, HalfWrittenScreenshotsWaitOrAreLeftAlone)
{
    start();
    const QByteArray whole = pngBytes({ 64, 48 });
    const QString path = at(QStringLiteral("Screenshot slow.png"));
    write(path, whole.left(whole.size() / 2));
    changedAndWait(1.0); // four looks at the same half
    EXPECT_EQ(sim.clipboard().writes(), 0);
    write(path, whole.mid(whole.size() / 2), QIODevice::Append);
    sim.scheduler().advance(0.6);
    EXPECT_EQ(sim.clipboard().writes(), 1);
    EXPECT_EQ(clipboardPicture(), QSize(64, 48));

    // Never finished, or empty: given up after the last try, 5.25 s on.
    write(at(QStringLiteral("Screenshot stuck.png")), whole.left(100));
    write(at(QStringLiteral("Screenshot zero.png")), {});
    changedAndWait(ScreenshotCopier::sizeCheckDelay * (ScreenshotCopier::maxTries + 1) + 1);
    write(at(QStringLiteral("Screenshot stuck.png")), whole.mid(100), QIODevice::Append);
    sim.scheduler().advance(5);
    EXPECT_EQ(sim.clipboard().writes(), 1);
}

// What else may be dropped in the folder under a screenshot's name: read neither for long nor far.
TEST_F(ScreenshotCopierTest, AFifoADeviceOrAnOversizedFileIsPassedOver)
{
    start();
    // Whole pictures followed by nothing (a sparse stretch) and their end mark again: complete,
    // decodable, and as large as the test asks.
    auto padded = [&](const QString& name, qint64 size) {
        const QByteArray png = pngBytes({ 8, 8 });
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        ASSERT_TRUE(file.resize(size - 12));
        ASSERT_TRUE(file.seek(size - 12));
        file.write(png.right(12));
    };
    const std::pair<const char*, std::function<void(const QString&)>> dropped[] = {
        { "a FIFO nobody writes to",
            [&](const QString& name) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(at(name)).constData(), 0600), 0);
            } },
        { "a link to an endless device",
            [&](const QString& name) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at(name))); } },
        { "a picture over the limit",
            [&](const QString& name) { padded(name, ScreenshotCopier::maxShotBytes + 1); } },
    };
    int n = 0;
    for (const auto& [what, drop] : dropped) {
        SCOPED_TRACE(what);
        // One at a time: the copier takes the last new name of a change.
        drop(QStringLiteral("Screenshot %1.png").arg(++n));
        sim.screenshotFolder().changed(copier->folder());
        sim.scheduler().advance(ScreenshotCopier::sizeCheckDelay * (ScreenshotCopier::maxTries + 1) + 1);
        EXPECT_EQ(sim.clipboard().writes(), 0);
    }

    // A picture of the limit's size exactly is still a screenshot.
    padded(QStringLiteral("Screenshot large.png"), ScreenshotCopier::maxShotBytes);
    changedAndWait();
    EXPECT_EQ(sim.clipboard().writes(), 1);
    EXPECT_EQ(clipboardPicture(), QSize(8, 8));
}

TEST_F(ScreenshotCopierTest, ShotsTakenWhileOffAreNotCopiedLater)
{
    start();
    Settings::setScreenshotCopy(false);
    write(at(QStringLiteral("Screenshot off.png")), pngBytes({ 4, 4 }));
    changedAndWait();
    Settings::setScreenshotCopy(true);
    changedAndWait();
    EXPECT_EQ(sim.clipboard().writes(), 0);
}

TEST_F(ScreenshotCopierTest, ShrunkCopyIsAt72DotsPerInch)
{
    struct Case {
        double dpi;
        QSize expected;
    } cases[] = { { 144, { 1440, 900 } }, { 100, { 2880, 1800 } }, { 72, { 2880, 1800 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const QString path = at(QStringLiteral("Screenshot %1.png").arg(c.dpi));
        write(path, pngBytes({ 2880, 1800 }, c.dpi));
        const auto item = ScreenshotCopier::shrunk(path);
        ASSERT_TRUE(item);
        ASSERT_GE(item->size(), 2);
        EXPECT_EQ((*item)[0].first, QStringLiteral("image/jpeg"));
        EXPECT_EQ((*item)[1].first, QStringLiteral("image/png"));
        for (const auto& [type, bytes] : *item) {
            SCOPED_TRACE(type.toStdString());
            EXPECT_EQ(QImage::fromData(bytes).size(), c.expected);
        }
    }
    EXPECT_FALSE(ScreenshotCopier::shrunk(at(QStringLiteral("missing.png"))));

    // Through the copier, with the setting on: the clipboard offers the small JPEG first.
    start();
    Settings::setScreenshotShrink(true);
    write(at(QStringLiteral("Screenshot retina.png")), pngBytes({ 400, 200 }, 144));
    changedAndWait();
    EXPECT_EQ(sim.clipboard().types().value(0), QStringLiteral("image/jpeg"));
    EXPECT_EQ(clipboardPicture(), QSize(200, 100));
}

// A missing folder is waited for through the nearest folder above it, one level at a time as the
// folders on the way are made: no look on a timer.
TEST_F(ScreenshotCopierTest, AFolderMadeLaterIsWatchedOnceItIsMade)
{
    const QString later = at(QStringLiteral("later"));
    const QString shots = later + QStringLiteral("/shots");
    sim.screenshotFolder().setPath(shots);
    start();
    EXPECT_FALSE(copier->watching());
    EXPECT_FALSE(copier->polls());
    ASSERT_TRUE(QDir().mkpath(later));
    sim.screenshotFolder().changed(dir.path());
    EXPECT_FALSE(copier->watching());
    ASSERT_TRUE(QDir().mkpath(shots));
    write(shots + QStringLiteral("/Screenshot old.png"), pngBytes({ 3, 3 }));
    sim.screenshotFolder().changed(later);
    ASSERT_TRUE(copier->watching());
    EXPECT_FALSE(copier->polls());
    write(shots + QStringLiteral("/Screenshot new.png"), pngBytes({ 9, 9 }));
    changedAndWait();
    EXPECT_EQ(sim.clipboard().writes(), 1);
    EXPECT_EQ(clipboardPicture(), QSize(9, 9)) << "the one already there when watching began is not copied";
}

// A watched folder whose choice is watched too is never looked at on a timer: a new choice is
// followed when it is written, a missing folder when it is made. Where the choice cannot be
// watched, the folder is looked at every few seconds.
TEST_F(ScreenshotCopierTest, ATimerLooksOnlyWhatCannotBeWatched)
{
    struct Case {
        const char* name;
        bool choiceWatchable;
        bool folderThere;
        bool polls;
    };
    const Case cases[] = {
        { "both watched", true, true, false },
        { "the choice cannot be watched", false, true, true },
        { "the folder is missing", true, false, false },
        { "the choice cannot be watched, the folder is missing", false, false, true },
    };
    for (const Case& c : cases) {
        sim.screenshotFolder().choiceWatchable = c.choiceWatchable;
        sim.screenshotFolder().setPath(c.folderThere ? dir.path() : at(QStringLiteral("missing")));
        start();
        EXPECT_EQ(copier->polls(), c.polls) << c.name;
        copier.reset();
    }
    sim.screenshotFolder().choiceWatchable = true;
    sim.screenshotFolder().setPath(dir.path());
    start();
    const QString other = at(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    sim.screenshotFolder().setPath(other);
    EXPECT_EQ(copier->folder(), other) << "followed when the choice is written, not on a later look";
    EXPECT_TRUE(copier->watching());
    EXPECT_FALSE(copier->polls());
}

// On the real folder watch: a folder removed and made again is watched again.
TEST(ScreenshotFolderWatch, RemovedAndRecreatedFolderIsWatchedAgain)
{
    SimDesktop sim;
    sim.install();
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    const QString config = dir.filePath(QStringLiteral("screencapture.plist"));
    write(config, plist::writeXml(plist::Dict { { QStringLiteral("location"), shots } }));
    LinuxScreenshotFolder folders(config);
    ASSERT_EQ(folders.path(), shots);
    ScreenshotCopier copier(folders, sim.clipboard(), sim.scheduler());
    copier.start();
    ASSERT_TRUE(copier.watching());

    ASSERT_TRUE(QDir(shots).removeRecursively());
    ASSERT_TRUE(pumpUntil([&] { return !copier.watching(); }));
    ASSERT_TRUE(QDir().mkpath(shots));
    // Heard of from the watch on the folder that holds the choice (and the folder), or found by
    // the look every few seconds while the folder is gone.
    ASSERT_TRUE(pumpUntil([&] {
        sim.scheduler().advance(ScreenshotCopier::recheckInterval);
        return copier.watching();
    }));

    write(shots + QStringLiteral("/Screenshot again.png"), pngBytes({ 12, 8 }));
    ASSERT_TRUE(pumpUntil([&] {
        sim.scheduler().advance(ScreenshotCopier::sizeCheckDelay);
        return sim.clipboard().writes() > 0;
    }));
    EXPECT_EQ(sim.clipboard().image()->size(), QSize(12, 8));
}

// On the real folder watch: a chosen folder that is missing, away from the choice's own folder, is
// heard of when it is made (with the folder above it), without a look on a timer.
TEST(ScreenshotFolderWatch, AMissingFolderIsHeardOfWhenItIsMade)
{
    SimDesktop sim;
    sim.install();
    QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    const QString shots = pictures + QStringLiteral("/shots");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    const QString config = dir.filePath(QStringLiteral("config/screencapture.plist"));
    write(config, plist::writeXml(plist::Dict { { QStringLiteral("location"), shots } }));
    LinuxScreenshotFolder folders(config);
    ScreenshotCopier copier(folders, sim.clipboard(), sim.scheduler());
    copier.start();
    ASSERT_FALSE(copier.watching());
    EXPECT_FALSE(copier.polls());

    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(pumpUntil([&] { return copier.watching(); }));
    EXPECT_FALSE(copier.polls());
}

TEST(ScreenshotFolderWatch, LocationSettingWithATildeOrNone)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screencapture.plist"));
    struct Case {
        const char* name;
        std::optional<plist::Value> location;
        QString expected;
    } cases[] = {
        { "no file", std::nullopt, QDir::homePath() + QStringLiteral("/Desktop") },
        { "tilde", plist::Value(QStringLiteral("~/Pictures/Shots/")),
            QDir::homePath() + QStringLiteral("/Pictures/Shots") },
        { "empty", plist::Value(QString()), QDir::homePath() + QStringLiteral("/Desktop") },
        { "not a text", plist::Value(qint64(3)), QDir::homePath() + QStringLiteral("/Desktop") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(config);
        if (c.location) {
            write(config, plist::writeXml(plist::Dict { { QStringLiteral("location"), *c.location } }));
        }
        EXPECT_EQ(LinuxScreenshotFolder(config).path(), c.expected);
    }
}

TEST(ScreenshotFolderWatch, WithoutAChoiceTheWatchIsOnTheDesktopFolderTheCaptureSavesIn)
{
    QTemporaryDir dir;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    write(dir.filePath(QStringLiteral("user-dirs.dirs")), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const QString folder = LinuxScreenshotFolder(dir.filePath(QStringLiteral("none.plist"))).path();
    const QString captures = LinuxScreenCapture().defaultFolder();
    if (configHome.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", configHome);
    }
    EXPECT_EQ(folder, QDir::homePath() + QStringLiteral("/Schreibtisch"));
    EXPECT_EQ(folder, captures);
}

} // namespace

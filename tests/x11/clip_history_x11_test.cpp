#include "main/bar/clipboard/clip_history.h"
#include "main/core/settings.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/ui_watchdog.h"
#include "x11_support.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

// The clipboard of the test desktop, as other programs copy to it and read it.
struct ClipX11Test : ::testing::Test {
    SimDesktop sim; // settings and the poll timer
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<ClipHistory> history;
    QTemporaryDir dir;
    std::vector<pid_t> owners;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        clipboard = std::make_unique<QtClipboard>();
        history = std::make_unique<ClipHistory>(*clipboard, sim.scheduler());
    }
    void TearDown() override
    {
        // Taking the clipboard back ends the programs that offered it.
        if (clipboard) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        }
        for (pid_t pid : owners) {
            rig().endClient(pid);
        }
    }

    // Another program copies: xclip with a file of data, or clip_owner with text and markers.
    // target: the X name of the type; seenAs: the type as the shell's reader lists it.
    void xclip(const QByteArray& data, const QString& target, const QString& seenAs)
    {
        const QString path = dir.filePath(QStringLiteral("data%1").arg(owners.size()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        offeredBy({ "xclip", "-quiet", "-selection", "clipboard", "-t", target.toStdString(), "-i",
                      path.toStdString() },
            seenAs);
    }
    // Waits until the change is told and the new owner offers type (a late notice of an earlier
    // change must not pass for this one).
    void offeredBy(const std::vector<std::string>& argv, const QString& type)
    {
        const int before = clipboard->changeCount();
        owners.push_back(rig().startClient(argv));
        ASSERT_TRUE(waitUntil([&] {
            if (clipboard->changeCount() == before) {
                return false;
            }
            const auto read = readClipboard(*clipboard);
            return read && read->types.contains(type);
        })) << argv[0]
            << " took no clipboard";
    }
    // Another program copies; waits only until the change is told (the owner may never answer).
    // Starting it forks this process, which holds the pictures of the test and a sanitizer's
    // shadow of them: tens of milliseconds, hundreds on a loaded machine, and the test's, not the
    // history's.
    void copiedBy(const std::vector<std::string>& argv, UiWatchdog* dog = nullptr)
    {
        const int before = clipboard->changeCount();
        {
            std::optional<UiWatchdog::Allow> starting;
            if (dog) {
                starting.emplace(*dog);
            }
            owners.push_back(rig().startClient(argv));
        }
        ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() != before; }))
            << argv[0] << " took no clipboard";
    }
    // Handles events and the history's posted work until cond holds.
    bool waitForHistory(const std::function<bool()>& cond, int timeoutMs = 15000)
    {
        return waitUntil(
            [&] {
                sim.scheduler().runPending();
                return cond();
            },
            timeoutMs);
    }
    // Looks at the clipboard now and waits until the history has read it.
    bool pollAndWait()
    {
        history->poll();
        return waitForHistory([&] { return !history->reading(); });
    }
    static QString residentMemory()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return {};
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return QString::fromLatin1(line.mid(6).trimmed());
            }
        }
        return {};
    }
    // What a peer pastes.
    static QByteArray paste(const QString& type)
    {
        QProcess xclipOut;
        xclipOut.start(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", type });
        // The event loop runs meanwhile: this process may be the owner that answers.
        waitUntil([&] { return xclipOut.state() == QProcess::NotRunning; });
        return xclipOut.readAllStandardOutput();
    }
};

TEST_F(ClipX11Test, TextCopiedByAnotherProgramIsRecordedAndPastedBack)
{
    xclip("Tom & <b>Jerry</b>\tduo", QStringLiteral("UTF8_STRING"), QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(pollAndWait());
    ASSERT_EQ(history->entries().size(), 1);
    EXPECT_EQ(history->entries().first().text, QStringLiteral("Tom & <b>Jerry</b>\tduo"));

    // A picture offered as PNG is an image entry.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    xclip(png, QStringLiteral("image/png"), QStringLiteral("image/png"));
    ASSERT_TRUE(pollAndWait());
    ASSERT_EQ(history->entries().size(), 2);
    EXPECT_EQ(ClipHistory::title(history->entries().first()), QStringLiteral("Image  40×30"));

    // The menu shows the title as written, not as markup or mnemonic.
    QPointer<QMenu> menu = history->menu();
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return menu && menu->isVisible(); }));
    EXPECT_EQ(menu->actions().at(2)->iconText(), QStringLiteral("Tom & <b>Jerry</b> duo"));
    menu->hide();
    ASSERT_TRUE(waitUntil([&] { return menu.isNull(); })) << "a hidden menu deletes itself";

    history->pick(1);
    EXPECT_EQ(paste(QStringLiteral("UTF8_STRING")), QByteArray("Tom & <b>Jerry</b>\tduo"));
    ASSERT_TRUE(pollAndWait());
    EXPECT_EQ(history->entries().size(), 2) << "the pick's own write is not recorded again";
}

// The desktop tells of each copy: the history records it with its clock standing still.
TEST_F(ClipX11Test, AStartedHistoryRecordsCopiesAsTheyHappen)
{
    history->start();
    xclip("first", QStringLiteral("UTF8_STRING"), QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(waitForHistory([&] { return history->entries().size() == 1; }));
    xclip("second", QStringLiteral("UTF8_STRING"), QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(waitForHistory([&] { return history->entries().size() == 2; }));
    EXPECT_EQ(history->entries().first().text, QStringLiteral("second"));
    EXPECT_EQ(history->entries().last().text, QStringLiteral("first"));
}

TEST_F(ClipX11Test, TextMarkedSecretByAPasswordManagerIsNotRecorded)
{
    struct Case {
        const char* hint;
        bool recorded;
    } cases[] = { { "secret", false }, { "public", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        history->clear();
        offeredBy({ CLIP_OWNER, "hunter2", "x-kde-passwordManagerHint", c.hint },
            QStringLiteral("x-kde-passwordManagerHint"));
        const auto read = readClipboard(*clipboard, { { QStringLiteral("text/plain;charset=utf-8"), 1024 } });
        ASSERT_TRUE(read && read->answered);
        ASSERT_EQ(read->value(QStringLiteral("text/plain;charset=utf-8")), QByteArray("hunter2"));
        ASSERT_TRUE(pollAndWait());
        EXPECT_EQ(history->entries().size(), c.recorded ? 1 : 0);
    }
}

// A hung program owns the clipboard, then a busy one: nothing waits for either, the hung one's
// copy is given up, the busy one's recorded once its answers come.
TEST_F(ClipX11Test, AnOwnerThatAnswersLateOrNeverFreezesNothing)
{
    history->start();
    UiWatchdog dog;
    copiedBy({ CLIP_OWNER, "--never", "stuck" }, &dog);
    ASSERT_TRUE(history->reading() || waitForHistory([&] { return history->reading(); }, 2000));
    ASSERT_TRUE(waitForHistory([&] { return !history->reading(); }));
    EXPECT_TRUE(history->entries().isEmpty());

    copiedBy({ CLIP_OWNER, "--delay", "600", "late words" }, &dog);
    ASSERT_TRUE(waitForHistory([&] { return history->entries().size() == 1; }));
    EXPECT_EQ(history->entries().first().text, QStringLiteral("late words"));
}

TEST_F(ClipX11Test, ATextOverTheLimitIsNotTransferred)
{
    UiWatchdog dog;
    const QString report = dir.filePath(QStringLiteral("sent"));
    const QString before = residentMemory();
    copiedBy({ CLIP_OWNER, "--size", "200000000", "--report", report.toStdString(), "abcdefgh" }, &dog);
    ASSERT_TRUE(pollAndWait());
    EXPECT_TRUE(history->entries().isEmpty());
    QFile sent(report);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll().trimmed(), QByteArray("0")) << "bytes of the text the owner sent";
    std::printf("resident memory before %s, after %s\n", qPrintable(before), qPrintable(residentMemory()));

    // A text within the limit, sent in chunks, is taken whole.
    copiedBy({ CLIP_OWNER, "--size", "900000", "--report", report.toStdString(), "abcdefgh" });
    ASSERT_TRUE(pollAndWait());
    ASSERT_EQ(history->entries().size(), 1);
    EXPECT_EQ(history->entries().first().text.size(), 900000);
    EXPECT_TRUE(history->entries().first().text.startsWith(QStringLiteral("abcdefghabc")));
}

// Ten large pictures copied one after another: the history keeps them encoded, with small
// previews, and drops the oldest to stay under its cap.
TEST_F(ClipX11Test, LargePicturesStayUnderTheCap)
{
    sim.scheduler().setQueueMode(SimScheduler::QueueMode::Threads);
    QImage picture(3840, 2160, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = y % 2 ? seed >> 8 : quint32(x * 255 / picture.width());
        }
    }
    const QString path = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    picture = QImage();
    ASSERT_GT(QFileInfo(path).size(), ClipHistory::maxHeldBytes / 8) << "ten must be more than the cap";
    ASSERT_LT(QFileInfo(path).size(), ClipHistory::maxImageBytes);

    UiWatchdog dog;
    for (int i = 0; i < 10; ++i) {
        copiedBy(
            { "xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path.toStdString() },
            &dog);
        ASSERT_TRUE(pollAndWait());
        ASSERT_EQ(ClipHistory::title(history->entries().value(0)), QStringLiteral("Image  3840×2160"))
            << "copy " << i;
    }
    EXPECT_LE(history->heldBytes(), ClipHistory::maxHeldBytes);
    EXPECT_GE(history->entries().size(), 2);
    EXPECT_LT(history->entries().size(), 10);
    for (const ClipHistory::Entry& entry : history->entries()) {
        EXPECT_LE(entry.image.width(), 48) << "only a small preview is decoded";
        EXPECT_EQ(entry.imageData.size(), QFileInfo(path).size());
    }
    std::printf("resident memory with %d pictures: %s\n", int(history->entries().size()),
        qPrintable(residentMemory()));
}

} // namespace

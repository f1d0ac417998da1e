#include "main/bar/clipboard/clip_history.h"
#include "main/core/settings.h"
#include "platform/linux/qt_pasteboard.h"
#include "platform/sim/sim_desktop.h"
#include "x11_support.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The clipboard of the test desktop, as other programs copy to it and read it.
struct ClipX11Test : ::testing::Test {
    SimDesktop sim; // settings and the poll timer
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<ClipHistory> history;
    QTemporaryDir dir;
    std::vector<pid_t> owners;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        pasteboard = std::make_unique<QtPasteboard>();
        history = std::make_unique<ClipHistory>(*pasteboard, sim.scheduler());
    }
    void TearDown() override
    {
        // Taking the clipboard back ends the programs that offered it.
        if (pasteboard) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        }
        for (pid_t pid : owners) {
            rig().endClient(pid);
        }
    }

    // Another program copies: xclip with a file of data, or clip_owner with text and markers.
    // target: the X name of the type; seenAs: the type as Qt lists it.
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
        const int before = pasteboard->changeCount();
        owners.push_back(rig().startClient(argv));
        ASSERT_TRUE(waitUntil([&] {
            return pasteboard->changeCount() != before && pasteboard->types().contains(type);
        })) << argv[0]
            << " took no clipboard";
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
    xclip("Tom & <b>Jerry</b>\tduo", QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"));
    history->poll();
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
    history->poll();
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
    history->poll();
    EXPECT_EQ(history->entries().size(), 2) << "the pick's own write is not recorded again";
}

// The desktop tells of each copy: the history records it with its clock standing still.
TEST_F(ClipX11Test, AStartedHistoryRecordsCopiesAsTheyHappen)
{
    history->start();
    xclip("first", QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"));
    ASSERT_TRUE(waitUntil([&] { return history->entries().size() == 1; }));
    xclip("second", QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"));
    ASSERT_TRUE(waitUntil([&] { return history->entries().size() == 2; }));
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
        ASSERT_EQ(pasteboard->text(), QStringLiteral("hunter2"));
        history->poll();
        EXPECT_EQ(history->entries().size(), c.recorded ? 1 : 0);
    }
}

} // namespace

/*
 * Drives the cut and plain paste shortcuts through scripted key presses and a simulated clipboard.
 * A cut posts a copy, waits to see whether the clipboard changes and arms a move for the next
 * paste; a plain paste swaps the clipboard for its text alone, posts the paste and later restores
 * what was there. Tests read the script's result, "s" where the shell took the key and "p" where
 * it went on to the application, along with the posted chords and the clipboard. Both features
 * keep static state, which is reset after each test.
 */
#include "key_script.h"

#include "main/input/file_cut.h"
#include "main/input/plain_paste.h"
#include "main/input/shortcut_pack.h"

namespace {

using Contents = Clipboard::Contents;

class CutAndPaste : public KeyScriptTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the tap whose targets are set next. Command
        // keys then go from the tap to the shortcut table and the file cut, and from the table to
        // the plain paste.
        KeyScriptTest::SetUp();
        tap->targets().shortcutTable = ShortcutPack::handle;
        tap->targets().fileCut = FileCut::handle;
        ShortcutPack::targets().plainPaste = PlainPaste::run;
        // The lambda reads the member at each key press, so a test can change the front
        // application at any time. It captures this, so TearDown has to clear the targets before
        // the fixture goes.
        ShortcutPack::targets().frontBundleIdentifier = [this] { return front; };
        Settings::setKeyLayout(2);
        front = QStringLiteral("thunar"); // the simulated file manager
    }
    void TearDown() override
    {
        ShortcutPack::targets() = {};
        // A cut still armed, or a clipboard still waiting to be restored, would otherwise carry
        // over into the next test.
        FileCut::reset();
        PlainPaste::reset();
        KeyScriptTest::TearDown();
    }

    // The file manager copies the selected items, as it does on the posted Command+C.
    void finderCopies() { sim.clipboard().writeFiles({ QStringLiteral("/home/u/a.txt") }); }
    // Keeps the order of the types, so comparing with an earlier content checks order as well as
    // data.
    Contents clipboard()
    {
        Contents out;
        for (const QString& type : sim.clipboard().types()) {
            out.append({ type, sim.clipboard().data(type) });
        }
        return out;
    }

    const Contents rich { { QStringLiteral("text/html"), "<b>bold</b> words" },
        { QStringLiteral("text/plain;charset=utf-8"), "bold words" } };
};

TEST_F(CutAndPaste, CutThenPasteMovesTheItems)
{
    // The cut itself is not sent on; the shell posts a copy in its place and waits for the
    // clipboard to change.
    EXPECT_EQ(run(QStringLiteral("key x cmd")).toStdString(), "s");
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+c") });
    EXPECT_EQ(FileCut::state(), FileCut::State::waiting);
    // Has to happen before the wait ends, since the change of the clipboard is the proof that
    // something was selected.
    finderCopies();
    EXPECT_EQ(run(QStringLiteral("wait 0.31")).toStdString(), "");
    EXPECT_EQ(FileCut::state(), FileCut::State::armed);
    EXPECT_EQ(run(QStringLiteral("key v cmd")).toStdString(), "s");
    // The paste is replaced by Option+Command+V, which moves the copied items instead of
    // duplicating them.
    EXPECT_EQ(posted(), (QStringList { QStringLiteral("cmd+c"), QStringLiteral("opt+cmd+v") }));
    EXPECT_EQ(FileCut::state(), FileCut::State::idle);
    // The next paste is an ordinary one.
    EXPECT_EQ(run(QStringLiteral("key v cmd")).toStdString(), "p");
}

TEST_F(CutAndPaste, NothingSelectedLeavesNothingArmed)
{
    // No copy arrives during the wait, so the cut lapses: "s" for the cut, "p" for an ordinary
    // paste, and no move chord.
    EXPECT_EQ(run(QStringLiteral("key x cmd, wait 0.31, key v cmd")).toStdString(), "sp");
    EXPECT_EQ(FileCut::state(), FileCut::State::idle);
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+c") });
}

TEST_F(CutAndPaste, ALaterCopyDisarms)
{
    run(QStringLiteral("key x cmd"));
    finderCopies();
    run(QStringLiteral("wait 0.31"));
    ASSERT_EQ(FileCut::state(), FileCut::State::armed);
    sim.clipboard().writeText(QStringLiteral("copied elsewhere"));
    // No time passes here: asking for the state is enough to notice that the clipboard is no
    // longer the one that was cut.
    EXPECT_EQ(FileCut::state(), FileCut::State::idle);
    EXPECT_EQ(run(QStringLiteral("key v cmd")).toStdString(), "p");
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+c") });
}

TEST_F(CutAndPaste, APasteWhileWaitingIsOrdinary)
{
    run(QStringLiteral("key x cmd"));
    finderCopies();
    // The copy has arrived but the wait is not over, so the paste goes through unchanged and does
    // not use up the pending cut.
    EXPECT_EQ(run(QStringLiteral("key v cmd")).toStdString(), "p");
    EXPECT_EQ(FileCut::state(), FileCut::State::waiting);
}

struct Untaken {
    const char* name;
    const char* input;
    // Takes the base class because CutNotTaken is not declared yet at this point; the cases cast
    // to it.
    std::function<void(CutAndPaste&)> arrange;
    friend void PrintTo(const Untaken& u, std::ostream* os) { *os << u.name; }
};

// The using declarations make the protected members public, so that the lambdas in the table can
// reach them from outside the class.
class CutNotTaken : public CutAndPaste, public testing::WithParamInterface<Untaken> {
public:
    using CutAndPaste::front;
    using CutAndPaste::sim;
};

TEST_P(CutNotTaken, TheKeyGoesToTheApplication)
{
    GetParam().arrange(*this);
    EXPECT_EQ(run(QString::fromLatin1(GetParam().input)).toStdString(), "p");
    EXPECT_EQ(posted(), QStringList());
    EXPECT_EQ(FileCut::state(), FileCut::State::idle);
}

// Each case changes one thing about a situation in which the cut would be taken, so a failure
// points at a single condition.
const Untaken untaken[] = {
    { "otherApplication", "key x cmd",
        [](CutAndPaste& t) { static_cast<CutNotTaken&>(t).front = QStringLiteral("com.apple.TextEdit"); } },
    { "settingOff", "key x cmd", [](CutAndPaste&) { Settings::setFileCut(false); } },
    { "withShift", "key x cmd+shift", [](CutAndPaste&) {} },
    { "controlX", "key x ctrl", [](CutAndPaste&) {} },
    { "renameField", "key x cmd",
        [](CutAndPaste& t) {
            SimWorld& w = static_cast<CutNotTaken&>(t).sim.world();
            const qint32 pid = w.addApp({ .name = QStringLiteral("Finder") });
            const quint32 wid = w.addWindow(pid, {});
            w.setAttribute(wid, QStringLiteral("AXRole"), AxValue::text(QStringLiteral("AXTextField")));
            // With the focus in a text field, Command+X has to cut the text being typed. The front
            // application is still the file manager, so the focused element alone decides this
            // case.
            w.setSystemAttribute(
                QStringLiteral("AXFocusedUIElement"), AxValue::element(w.windowElement(wid)));
        } },
    { "fileManagerCutsItself", "key x cmd",
        [](CutAndPaste& t) { static_cast<CutNotTaken&>(t).sim.eventTap().setWindowsHabits(true); } },
};
INSTANTIATE_TEST_SUITE_P(Cut, CutNotTaken, testing::ValuesIn(untaken),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Plain paste

TEST_F(CutAndPaste, PlainPastePastesTheTextAndPutsTheClipboardBack)
{
    front = QStringLiteral("com.apple.TextEdit");
    sim.clipboard().offer(rich);
    // Works outside the file manager too, hence the text editor as the front application.
    EXPECT_EQ(run(QStringLiteral("key v cmd+shift")).toStdString(), "s");
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+v") });
    // What the paste receives: the plain text alone, marked for clipboard histories.
    EXPECT_EQ(sim.clipboard().types(),
        (QStringList { QStringLiteral("text/plain;charset=utf-8"), PlainPaste::transientType }));
    EXPECT_EQ(sim.clipboard().text(), QStringLiteral("bold words"));
    // The two waits bracket the moment of restoring: after 0.59 seconds the plain copy is still
    // there, after 0.61 the original is back. The application needs that time to read the
    // clipboard.
    run(QStringLiteral("wait 0.59"));
    EXPECT_EQ(sim.clipboard().types().size(), 2);
    EXPECT_TRUE(sim.clipboard().types().contains(PlainPaste::transientType));
    run(QStringLiteral("wait 0.02"));
    EXPECT_EQ(clipboard(), rich);
}

TEST_F(CutAndPaste, FilesAndTextlessClipboardsAreAnOrdinaryPaste)
{
    // Files, an image, nothing at all and an empty text: none offers text to paste, so the
    // clipboard must not be touched.
    for (const Contents& c : { Contents { { QStringLiteral("text/uri-list"), "file:///home/u/a.txt\r\n" } },
             Contents { { QStringLiteral("image/png"), "\x89PNG..." } }, Contents {},
             Contents { { QStringLiteral("text/plain;charset=utf-8"), "" } } }) {
        sim.eventTap().clearRecords();
        sim.clipboard().offer(c);
        // Read after the offer, so only writes made by the paste itself could raise it.
        const int count = sim.clipboard().changeCount();
        PlainPaste::run();
        run(QStringLiteral("wait 1"));
        EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+v") });
        EXPECT_EQ(sim.clipboard().changeCount(), count);
    }
}

// The front program's own paste key: a terminal pastes on Control+Shift+V and keeps that chord (in
// the Windows layout it is what the table reads as Command+Shift+V); xterm's Shift+Insert reads the
// primary selection, which the simulated desktop lacks, so nothing is posted and the clipboard is
// left alone.
TEST_F(CutAndPaste, PlainPasteUsesTheFrontProgramsPasteKey)
{
    front = QStringLiteral("org.example.Terminal");
    const qint32 terminal
        = sim.world().addApp({ .name = QStringLiteral("Terminal"), .pasteKeys = PasteKeys::controlShiftV });
    // The paste key belongs to the frontmost program of the simulated world, which is set apart
    // from the identifier in front.
    sim.world().setFrontmost(terminal);
    sim.clipboard().offer(rich);
    EXPECT_EQ(run(QStringLiteral("key v cmd+shift")).toStdString(), "p");
    EXPECT_EQ(sim.clipboard().types().size(), 2);
    // Run from elsewhere, the paste is posted as the terminal takes it.
    PlainPaste::run();
    run(QStringLiteral("wait 0.01"));
    EXPECT_EQ(posted(), QStringList { QStringLiteral("ctrl+shift+v") });
    run(QStringLiteral("wait 0.6"));
    EXPECT_EQ(clipboard(), rich);

    sim.eventTap().clearRecords();
    const qint32 xterm
        = sim.world().addApp({ .name = QStringLiteral("xterm"), .pasteKeys = PasteKeys::shiftInsertPrimary });
    sim.world().setFrontmost(xterm);
    const int count = sim.clipboard().changeCount();
    // The chord is still taken, so it does not reach the program, but no paste follows from it.
    EXPECT_EQ(run(QStringLiteral("key v cmd+shift")).toStdString(), "s");
    run(QStringLiteral("wait 1"));
    EXPECT_EQ(posted(), QStringList());
    EXPECT_EQ(sim.clipboard().changeCount(), count);
}

struct Meanwhile {
    const char* name;
    std::function<void(SimClipboard&)> during;
    // True where the earlier clipboard is expected back, false where the content found after the
    // interruption has to stay.
    bool putBack;
    friend void PrintTo(const Meanwhile& m, std::ostream* os) { *os << m.name; }
};

class PlainPasteMeanwhile : public CutAndPaste, public testing::WithParamInterface<Meanwhile> { };

TEST_P(PlainPasteMeanwhile, TheEarlierClipboardComesBackUnlessSomethingNewerWasWritten)
{
    sim.clipboard().offer(rich);
    PlainPaste::run();
    // Halfway through the delay, so the interruption falls after the paste and before the
    // restoring; the later wait brings the total to 0.7 seconds.
    run(QStringLiteral("wait 0.3"));
    GetParam().during(sim.clipboard());
    const Contents now = clipboard();
    run(QStringLiteral("wait 0.4"));
    EXPECT_EQ(clipboard(), GetParam().putBack ? rich : now);
}

// The outcome depends on what the clipboard holds, not merely on its having changed: an empty
// clipboard or the same plain text again still lets the rich content return.
const Meanwhile meanwhile[] = {
    { "nothing", [](SimClipboard&) {}, true },
    { "anotherCopy", [](SimClipboard& p) { p.writeText(QStringLiteral("newer")); }, false },
    { "anotherRichCopy",
        [](SimClipboard& p) {
            p.offer({ { QStringLiteral("text/html"), "<i>x</i>" } });
        },
        false },
    // The selection's owner went away: the clipboard is empty, nothing newer is on it.
    { "ownerGone", [](SimClipboard& p) { p.offer({}); }, true },
    // A clipboard manager took the plain copy over as it was.
    { "ownerChanged",
        [](SimClipboard& p) {
            p.offer({ { QStringLiteral("text/plain;charset=utf-8"), "bold words" } });
        },
        true },
};
INSTANTIATE_TEST_SUITE_P(During, PlainPasteMeanwhile, testing::ValuesIn(meanwhile),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CutAndPaste, TwoPlainPastesInARowStillPutBackTheRichClipboard)
{
    sim.clipboard().offer(rich);
    PlainPaste::run();
    run(QStringLiteral("wait 0.3"));
    // The clipboard holds the plain copy by now. Taking that as the content to restore would lose
    // the rich one, so the first snapshot has to be kept.
    PlainPaste::run();
    EXPECT_EQ(sim.clipboard().text(), QStringLiteral("bold words"));
    run(QStringLiteral("wait 0.4"));
    // At 0.7 seconds the first paste's delay is over but the second's, begun at 0.3, is not, so
    // the plain copy stays. At 1.0 the rich content is back.
    EXPECT_TRUE(sim.clipboard().types().contains(PlainPaste::transientType));
    run(QStringLiteral("wait 0.3"));
    EXPECT_EQ(clipboard(), rich);
    EXPECT_EQ(posted(), (QStringList { QStringLiteral("cmd+v"), QStringLiteral("cmd+v") }));
}

TEST_F(CutAndPaste, AClipboardTooLargeToHoldIsLeftAsItIs)
{
    // The image alone fills the limit and the seven bytes of the caption go beyond it. What cannot
    // be held could not be restored, so an ordinary paste is posted and the clipboard is not
    // replaced.
    const QByteArray big(PlainPaste::snapshotLimit, 'x');
    sim.clipboard().offer(
        { { QStringLiteral("image/tiff"), big }, { QStringLiteral("text/plain"), "caption" } });
    const int count = sim.clipboard().changeCount();
    PlainPaste::run();
    run(QStringLiteral("wait 1"));
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+v") });
    EXPECT_EQ(sim.clipboard().changeCount(), count);
    EXPECT_EQ(sim.clipboard().data(QStringLiteral("image/tiff")).size(), big.size());
}

TEST_F(CutAndPaste, WhereApplicationsPasteWithControlTheShellPostsControlV)
{
    // Only the posted chord differs in this mode; the swap and the restoring work as before.
    sim.eventTap().setWindowsHabits(true);
    sim.clipboard().offer(rich);
    PlainPaste::run();
    EXPECT_EQ(posted(), QStringList { QStringLiteral("ctrl+v") });
    run(QStringLiteral("wait 0.7"));
    EXPECT_EQ(clipboard(), rich);
}

} // namespace

/*
 * Checks the switcher's panel: the size and place of its tiles, what each tile shows, and what
 * opening, clicking, dropping files and closing do. The layout arithmetic is called directly; most
 * other tests open the panel with step() over the simulated desktop and read the tiles back as
 * widgets. Captures, the age of cached images and the wait before a peek follow the simulated
 * scheduler, so a test moves time with advance() and lets waiting work finish with runPending().
 * Tiles are kept from one opening to the next, so what a later step() shows also depends on the
 * openings before it.
 */
#include "platform/sim/sim_file_actions.h"
#include "switch_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QPalette>
#include <QTest>

// A preset is given up for a smaller one when the windows don't fit. Large previews are 290 wide,
// so at most 4 go side by side in 1440, and 3 rows hold 12: the 13th window forces preset 1 with 5
// by 4. An exact fit is enough, as 20 medium previews in 5 by 4 show. Shrinking ends at -1 even if
// windows are left over: 9 by 6 holds 54 of 60.
TEST(PanelFit, TilesPerRowAndSizeOnTheScreen)
{
    // For previews and icons the automatic size, 3, starts from preset 2, but for titles from 1:
    // 25 titles would fit at 2, in 2 columns of 19, and still get 1. The columns of titles are as
    // many as the total needs, so 25 titles over 10 rows make 3.
    struct Case {
        const char* name;
        int style, size, total;
        Size vf;
        int preset, perRow, rowsFit;
    } cases[] = {
        { "two previews, automatic", 0, 3, 2, { 1440, 875 }, 2, 2, 3 },
        { "60 previews shrink to -1", 0, 3, 60, { 1440, 875 }, -1, 9, 6 },
        { "small previews", 0, 0, 10, { 1440, 875 }, 0, 7, 5 },
        { "medium previews", 0, 1, 20, { 1440, 875 }, 1, 5, 4 },
        { "large previews, too many, shrink", 0, 2, 13, { 1440, 875 }, 1, 5, 4 },
        { "app icons, automatic", 1, 3, 20, { 1440, 875 }, 2, 9, 5 },
        { "app icons, small", 1, 0, 100, { 1440, 875 }, -1, 12, 8 },
        { "titles, automatic", 2, 3, 25, { 1440, 875 }, 1, 2, 22 },
        { "titles, large", 2, 2, 25, { 1440, 875 }, 2, 2, 19 },
        { "titles: 10 rows, 5 side by side", 2, 3, 25, { 2600, 430 }, 1, 3, 10 },
    };
    for (const Case& c : cases) {
        const PanelFit fit = fitPanel(c.style, c.size, c.vf, c.total, false);
        EXPECT_EQ(fit.preset, c.preset) << c.name;
        EXPECT_EQ(fit.perRow, c.perRow) << c.name;
        // rowsFit is how many rows the screen has room for, not how many the windows fill: two
        // previews take one row and the result is still 3.
        EXPECT_EQ(fit.rowsFit, c.rowsFit) << c.name;
    }
}

TEST(TileMetrics, PerStyleAndSize)
{
    using M = SwitchTile::Metrics;
    // A preset past the largest reads as the largest: 5 gives the 290 wide tile that preset 2 has.
    EXPECT_EQ(SwitchTile::metrics(0, 5), (M { 290, 210, 170, 10 }));
    EXPECT_EQ(SwitchTile::metrics(1, -3), (M { 96, 84, 40, 10 }));
    EXPECT_EQ(SwitchTile::metrics(2, 0), (M { 380, 28, 18, 4 }));
    // A style that doesn't exist gets the tiles of style 0, the previews.
    EXPECT_EQ(SwitchTile::metrics(7, 1), SwitchTile::metrics(0, 1));
}

using Panel = SwitchTest;

TEST_F(Panel, LabelsPerSettingAndState)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    const AppRef mail = sim.world().runningApp(pid);
    const AppRef nameless = sim.world().runningApp(sim.world().addApp({ .name = QString() }));
    // The title equals the application's name, so the label with both must show it once and not as
    // Mail: Mail.
    WinItem same(AxElement {}, mail, QStringLiteral("Mail"), false);
    WinItem inbox(AxElement {}, mail, QStringLiteral("Inbox <b>"), true);
    // Without an application name there is nothing to put before the title, and the setting that
    // shows only the name has to fall back on the title.
    WinItem other(AxElement {}, nameless, QStringLiteral("Untitled"), false);
    other.otherDesktop = true;
    other.desktop = 3;
    // On another desktop, but with no desktop number set: the label then leaves the desktop out
    // instead of naming a Desktop 0.
    WinItem zero(AxElement {}, mail, QStringLiteral("Here"), false);
    zero.otherDesktop = true;
    set(QStringLiteral("swLabel"), 2);
    EXPECT_EQ(SwitchTile::label(same), QStringLiteral("Mail"));
    EXPECT_EQ(SwitchTile::label(inbox), QStringLiteral("Mail: Inbox <b>  (minimized)"));
    EXPECT_EQ(SwitchTile::label(other), QStringLiteral("Untitled  (Desktop 3)"));
    EXPECT_EQ(SwitchTile::label(zero), QStringLiteral("Mail: Here"));
    set(QStringLiteral("swLabel"), 1);
    EXPECT_EQ(SwitchTile::label(other), QStringLiteral("Untitled  (Desktop 3)"));
    // Hidden after the items were built. The label of same changes all the same, so it asks the
    // application for its state at each call and not when the item is made.
    sim.world().hideApp(pid);
    // Minimised wins over hidden.
    EXPECT_EQ(SwitchTile::label(inbox), QStringLiteral("Mail  (minimized)"));
    EXPECT_EQ(SwitchTile::label(same), QStringLiteral("Mail  (hidden)"));
}

// A QLabel left to itself guesses the format from the text and would draw this title in bold, with
// the entity turned into a plain ampersand. Window titles come from other programs, so they must
// appear letter by letter.
TEST_F(Panel, TitlesAreShownAsPlainText)
{
    const qint32 pid = app(QStringLiteral("Web"));
    window(pid, QStringLiteral("<b>bold</b> &amp;"));
    set(QStringLiteral("swPause"), false);
    switcher().step(false, 0, false);
    ASSERT_EQ(switcher().tiles().size(), 1);
    // The tile has several labels, so the one with the title is found by its text. If none has it,
    // plain stays false and the test fails.
    const auto label = switcher().tiles().first()->findChildren<QLabel*>();
    bool plain = false;
    for (QLabel* l : label) {
        if (l->text() == QStringLiteral("<b>bold</b> &amp;")) {
            plain = l->textFormat() == Qt::PlainText;
        }
    }
    EXPECT_TRUE(plain);
}

TEST_F(Panel, TwoWindowsSitCentredInOneRowOfLargePreviews)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    window(pid, QStringLiteral("a"));
    window(pid, QStringLiteral("b"));
    set(QStringLiteral("swPause"), false);
    switcher().step(false, 0, false);
    EXPECT_EQ(switcher().preset(), 2);
    EXPECT_EQ(switcher().perRow(), 2);
    const QRect g = switcher().panel()->geometry();
    // The visible frame (0, 0, 1440, 875) in interface coordinates: its centre is at Qt y 900 - 437.5.
    EXPECT_NEAR(g.center().x(), 720, 1);
    // The centre falls on 462.5 and QRect works in whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(g.center().y(), 462, 1);
    EXPECT_EQ(switcher().tiles().first()->width(), 290);
}

TEST_F(Panel, OnlyTheFirstNineTilesAreNumberedAndNoneWhileSearching)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    for (int i = 0; i < 11; ++i) {
        window(pid, QStringLiteral("w%1").arg(i));
    }
    set(QStringLiteral("swPause"), false);
    switcher().step(false, 0, false);
    // Finds a tile's number among its labels, 0 meaning that it has none. Only a text that is
    // exactly a whole number counts, which is why the windows are called w0 to w10: a title of
    // bare digits would be taken for the tile's number.
    auto numberOf = [](SwitchTile* t) {
        for (QLabel* l : t->findChildren<QLabel*>()) {
            bool ok = false;
            const int n = l->text().toInt(&ok);
            if (ok && l->text() == QString::number(n)) {
                return n;
            }
        }
        return 0;
    };
    ASSERT_EQ(switcher().tiles().size(), 11);
    EXPECT_EQ(numberOf(switcher().tiles()[8]), 9);
    EXPECT_EQ(numberOf(switcher().tiles()[9]), 0);
    switcher().beginSearch();
    EXPECT_EQ(numberOf(switcher().tiles()[0]), 0);
}

TEST_F(Panel, RunningAppsWithoutWindowsComeLastUnlessScopeIsTheFrontApp)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    window(pid, QStringLiteral("Inbox"));
    app(QStringLiteral("Calendar"));
    set(QStringLiteral("swNoWindow"), 1);
    set(QStringLiteral("swPause"), false);
    sim.world().setFrontmost(pid);
    switcher().step(false, 0, false);
    ASSERT_EQ(switcher().tileCount(), 2);
    EXPECT_EQ(switcher().tiles()[1]->text(), QStringLiteral("Calendar  (no open window)"));
    // Closed first, so that the next step() is a new opening. With 1 as its second argument it
    // lists the application in front only, and Calendar drops out although swNoWindow is still 1.
    switcher().cancel();
    switcher().step(false, 1, false);
    EXPECT_EQ(switcher().tileCount(), 1);
}

TEST_F(Panel, ThemeFollowsTheSettingAndThePaletteForMatch)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    window(pid, QStringLiteral("Inbox"));
    set(QStringLiteral("swPause"), false);
    // The palette belongs to the whole test program, so it is kept here and put back after the
    // last row. The first two rows use a window colour opposite to the theme, which shows that a
    // fixed theme ignores it.
    const QPalette saved = QApplication::palette();
    struct Case {
        int theme;
        QColor window;
        bool dark;
    } cases[] = { { 0, Qt::white, true }, { 1, Qt::black, false }, { 2, QColor(30, 30, 30), true },
        { 2, QColor(236, 236, 236), false } };
    for (const Case& c : cases) {
        QPalette p = saved;
        p.setColor(QPalette::Window, c.window);
        QApplication::setPalette(p);
        set(QStringLiteral("swTheme"), c.theme);
        switcher().step(false, 0, false);
        ASSERT_EQ(switcher().tiles().size(), 1);
        EXPECT_EQ(switcher().tiles()[0]->dark(), c.dark) << c.theme;
        switcher().cancel();
    }
    QApplication::setPalette(saved);
}

TEST_F(Panel, ThumbnailsComeFromCapturesAndTheCache)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    // The image area of a large tile is 290 by 170, twice that 580 by 340. The big window, twice
    // as wide as high, is limited by the width and comes out at 580 by 290. The small one is below
    // the limit and keeps its 160 by 80.
    const quint32 big = window(pid, QStringLiteral("big"), Rect(0, 0, 1000, 500));
    const quint32 small = window(pid, QStringLiteral("small"), Rect(0, 0, 160, 80));
    set(QStringLiteral("swPause"), false);
    set(QStringLiteral("swSize"), 2); // 290 x 210, image 170 high
    switcher().step(false, 0, false);
    sim.scheduler().runPending();
    EXPECT_EQ(sim.capture().captures(), 2);
    // At most twice the tile's size in points, never above the window's own size.
    EXPECT_EQ(sim.capture().sizes(), (QList<QSize> { QSize(160, 80), QSize(580, 290) }));
    // The simulated capture fills each window's image with a colour of its own, so a single pixel
    // tells whose image a tile shows.
    const QImage shown = switcher().tiles()[0]->imageView()->pixmap().toImage();
    EXPECT_EQ(shown.pixel(2, 2), SimWindowCapture::colourOf(small).rgb());
    switcher().cancel();

    // Reopened 2 s later: both images are fresh enough, nothing is captured.
    sim.scheduler().advance(2);
    switcher().step(false, 0, false);
    sim.scheduler().runPending();
    EXPECT_EQ(sim.capture().captures(), 2);
    switcher().cancel();

    // 61 s later the cache has dropped them.
    sim.scheduler().advance(61);
    switcher().step(false, 0, false);
    switcher().cancel(); // closed before the captures: the fill stops after the one under way
    sim.scheduler().runPending();
    // Two captures from the first opening and the one already under way when this opening was
    // closed.
    EXPECT_EQ(sim.capture().captures(), 3);
    (void)big;
}

// Tiles of one opening are shown again at the next: each must then show its new window, never the
// image, text or place of the one it showed before, and tiles left over must not show.
TEST_F(Panel, ReopenedTilesShowTheirNewWindowsOnly)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    const quint32 a = window(pid, QStringLiteral("a"));
    const quint32 b = window(pid, QStringLiteral("b"));
    const quint32 c = window(pid, QStringLiteral("c"));
    set(QStringLiteral("swPause"), false);
    use(a);
    use(b);
    use(c);
    // Counts the tiles among the panel's children and not in tiles(), because a tile left over
    // from an earlier opening would be missing from tiles() and still be seen.
    auto visibleTiles = [this] {
        int n = 0;
        for (SwitchTile* t : switcher().panel()->findChildren<SwitchTile*>()) {
            n += t->isVisible() ? 1 : 0;
        }
        return n;
    };
    auto pixelOf = [](SwitchTile* t) { return t->imageView()->pixmap().toImage().pixel(2, 2); };
    switcher().step(false, 0, false);
    sim.scheduler().runPending();
    ASSERT_EQ(switcher().tiles().size(), 3);
    EXPECT_EQ(pixelOf(switcher().tiles()[0]), SimWindowCapture::colourOf(c).rgb());
    const int oneRow = switcher().panel()->width();
    switcher().cancel();

    sim.world().closeWindow(c);
    sim.capture().windowGone(c);
    sim.scheduler().runPending();
    // The first opening listed c, b, a. With c closed and a used again the list is a, b, so the
    // first place goes from c to a and its tile must not keep c's colour.
    use(a);
    switcher().step(false, 0, false);
    sim.scheduler().runPending();
    ASSERT_EQ(switcher().tiles().size(), 2);
    EXPECT_EQ(visibleTiles(), 2);
    EXPECT_LT(switcher().panel()->width(), oneRow);
    const quint32 order[] = { a, b };
    for (int i = 0; i < 2; ++i) {
        SwitchTile* t = switcher().tiles()[i];
        EXPECT_EQ(t->text(), i == 0 ? QStringLiteral("a") : QStringLiteral("b"));
        EXPECT_EQ(pixelOf(t), SimWindowCapture::colourOf(order[i]).rgb()) << i;
        EXPECT_TRUE(switcher().panel()->rect().contains(t->geometry())) << i;
    }
    EXPECT_LT(switcher().tiles()[0]->x(), switcher().tiles()[1]->x());
    switcher().cancel();

    // Another style makes tiles of its own size.
    set(QStringLiteral("swStyle"), 2);
    switcher().step(false, 0, false);
    ASSERT_EQ(switcher().tiles().size(), 2);
    EXPECT_EQ(visibleTiles(), 2);
    EXPECT_EQ(switcher().tiles()[0]->size(),
        QSize(SwitchTile::metrics(2, switcher().preset()).w, SwitchTile::metrics(2, switcher().preset()).h));
    EXPECT_EQ(switcher().tiles()[0]->text(), QStringLiteral("a"));
}

// Shortly after its start the switcher prepares its panel at rest: nothing shows, no window is
// captured, and the first opening shows the windows as any later one does.
TEST_F(Panel, PreparingAtRestShowsNothingAndTheFirstOpeningShowsTheWindows)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    const quint32 a = window(pid, QStringLiteral("a"));
    const quint32 b = window(pid, QStringLiteral("b"));
    set(QStringLiteral("swPause"), false);
    use(a);
    use(b);
    switcher().start();
    // Counted after start(), so that the comparison covers only the second in which the panel is
    // prepared.
    const int captures = sim.capture().captures();
    sim.scheduler().advance(1.0);
    EXPECT_FALSE(switcher().panel()->isVisible());
    EXPECT_EQ(sim.capture().captures(), captures);
    EXPECT_TRUE(switcher().tiles().isEmpty()) << "no opening's tiles";
    switcher().step(false, 0, false);
    ASSERT_TRUE(switcher().panel()->isVisible());
    ASSERT_EQ(switcher().tiles().size(), 2);
    EXPECT_EQ(switcher().tiles()[0]->text(), QStringLiteral("b"));
    EXPECT_EQ(switcher().tiles()[1]->text(), QStringLiteral("a"));
    for (SwitchTile* t : switcher().tiles()) {
        EXPECT_TRUE(t->isVisible());
        EXPECT_TRUE(switcher().panel()->rect().contains(t->geometry()));
    }
    switcher().cancel();
}

// Preparing also makes the panel window's backing store at the size the first opening then
// shows, while the window stays hidden.
TEST_F(Panel, PreparingAtRestMakesTheBackingStoreTheFirstOpeningDrawsInto)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    use(window(pid, QStringLiteral("a")));
    use(window(pid, QStringLiteral("b")));
    set(QStringLiteral("swPause"), false);
    switcher().start();
    sim.scheduler().advance(1.0);
    QWidget* panel = switcher().panel();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_NE(panel->backingStore(), nullptr);
    // The size is copied before the opening, which may change the store. If it already equals the
    // size of the open panel, the opening can draw into it without making another.
    const QSize atRest = panel->backingStore()->size();
    switcher().step(false, 0, false);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(atRest.isEmpty());
    EXPECT_EQ(atRest, panel->size());
    switcher().cancel();
}

// An opening asks where the pointer is once (on X11 a round trip while the user waits), for the
// screen it opens on and for telling a hover from a pointer at rest.
TEST_F(Panel, AnOpeningReadsThePointerOnce)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    use(window(pid, QStringLiteral("a")));
    use(window(pid, QStringLiteral("b")));
    set(QStringLiteral("swPause"), false);
    // Makes the switcher before the count is taken, so that a read of the pointer while it is
    // built isn't charged to the opening.
    switcher();
    const int before = pointerReads;
    switcher().step(false, 0, false);
    ASSERT_TRUE(switcher().isOpen());
    EXPECT_EQ(pointerReads - before, 1);
    switcher().cancel();
}

// The peek: the selected window's full-size image over its own place once the selection has
// rested 0.18 s; none for a minimised window; gone when the switcher closes.
TEST_F(Panel, PeekShowsTheRestingSelectionAtItsPlace)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    SimWindowSpec low;
    low.title = QStringLiteral("low");
    low.frame = Rect(0, 0, 300, 200);
    low.minimized = true;
    sim.world().addWindow(pid, low);
    const quint32 back = window(pid, QStringLiteral("back"), Rect(40, 60, 500, 300));
    const quint32 front = window(pid, QStringLiteral("front"), Rect(200, 150, 640, 400));
    use(back);
    use(front);
    set(QStringLiteral("swPause"), false);
    set(QStringLiteral("swPeek"), true);
    switcher().step(false, 0, false);
    sim.scheduler().runPending();
    // front was used last, so an opening selects back, the window used before it. The checks below
    // depend on this.
    ASSERT_EQ(switcher().shown().value(switcher().index()), back);
    const int thumbnails = sim.capture().captures();
    // Moved on before it rested: nothing is captured for it.
    sim.scheduler().advance(0.1);
    // Next and back return to the same window but start its rest anew. After this 0.1 s have
    // passed since the last move, though 0.2 s since the opening, so the 0.18 s are not reached.
    // The further 0.1 s below brings the rest to 0.2 s and the peek appears.
    switcher().move(Switcher::Move::next);
    switcher().move(Switcher::Move::back);
    sim.scheduler().advance(0.1);
    sim.scheduler().runPending();
    EXPECT_EQ(sim.capture().captures(), thumbnails);
    EXPECT_TRUE(!switcher().peekPanel() || !switcher().peekPanel()->isVisible());
    sim.scheduler().advance(0.1);
    sim.scheduler().runPending();
    ASSERT_NE(switcher().peekPanel(), nullptr);
    QWidget* peek = switcher().peekPanel();
    EXPECT_TRUE(peek->isVisible());
    EXPECT_EQ(peek->geometry(), QRect(40, 60, 500, 300));
    EXPECT_EQ(sim.capture().captures(), thumbnails + 1);
    EXPECT_EQ(peek->grab().toImage().pixel(5, 5), SimWindowCapture::colourOf(back).rgb());
    EXPECT_FALSE(peek->testAttribute(Qt::WA_WState_Hidden));
    // The peek lies over other windows, so clicks have to pass through it.
    EXPECT_TRUE(peek->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // To the minimised window: no peek.
    for (int i = 0; i < 3 && switcher().items().value(switcher().index())->title != QStringLiteral("low");
         ++i) {
        switcher().move(Switcher::Move::next);
    }
    ASSERT_EQ(switcher().items().value(switcher().index())->title, QStringLiteral("low"));
    // Longer than the 0.18 s, so a missing peek is due to the minimised window and not to too
    // short a wait.
    sim.scheduler().advance(0.2);
    sim.scheduler().runPending();
    EXPECT_FALSE(peek->isVisible());

    // pick() counts from 1, like the numbers on the tiles, while indexOf() counts from 0.
    switcher().pick(1 + int(switcher().shown().indexOf(back)));
    EXPECT_FALSE(peek->isVisible());
    EXPECT_EQ(frontTitle(), QStringLiteral("back"));
    EXPECT_TRUE(switcher().panel()->isHidden());
}

// The tile draws its close cross itself: a click on the cross closes that tile's window and keeps
// the switcher open, in every style; a click anywhere else on a tile switches to its window.
TEST_F(Panel, TheCloseCrossClosesItsWindowAndTheRestOfATileSwitches)
{
    const qint32 pid = app(QStringLiteral("Mail"));
    use(window(pid, QStringLiteral("a")));
    use(window(pid, QStringLiteral("b")));
    set(QStringLiteral("swPause"), false);
    struct Case {
        int style;
        int fromRight; // the cross's centre, from the tile's right edge
        int y; // and from its top; -1: halfway down
    };
    for (const Case& k : { Case { 0, 15, 16 }, Case { 1, 11, 13 }, Case { 2, 15, -1 } }) {
        // The click closes this window, so each style needs a new one. It is used last, which puts
        // it in the first tile.
        const quint32 doomed = window(pid, QStringLiteral("doomed"));
        use(doomed);
        set(QStringLiteral("swStyle"), k.style);
        switcher().step(false, 0, true);
        ASSERT_EQ(switcher().tiles().size(), 3) << k.style;
        SwitchTile* tile = switcher().tiles()[0];
        ASSERT_EQ(tile->text(), QStringLiteral("doomed")) << k.style;
        QTest::mouseClick(tile, Qt::LeftButton, {},
            QPoint(tile->width() - k.fromRight, k.y < 0 ? tile->height() / 2 : k.y));
        EXPECT_EQ(sim.world().window(doomed), std::nullopt) << k.style;
        EXPECT_TRUE(switcher().isOpen()) << k.style;
        switcher().cancel();
    }
    set(QStringLiteral("swStyle"), 0);
    switcher().step(false, 0, true);
    ASSERT_EQ(switcher().tiles().size(), 2);
    SwitchTile* tile = switcher().tiles()[1];
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_EQ(frontTitle(), QStringLiteral("a"));
}

// The panel's window exists before the first opening, hidden: an opening only shows it.
TEST_F(Panel, ThePanelsWindowIsMadeBeforeTheFirstOpening)
{
    QWidget* panel = switcher().panel();
    ASSERT_NE(panel, nullptr);
    // Qt sets this attribute once a widget has its window, whether or not it has been shown.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(panel->isVisible());
}

// Files dropped on the file manager's tile only bring it forward (it would open each with its own
// application); dropped on another application's tile they open with that application.
TEST_F(Panel, FilesDroppedOnTheFileManagersTileOnlyRaiseIt)
{
    const qint32 editor = sim.world().addApp({ .name = QStringLiteral("Mousepad"),
        .bundleIdentifier = QStringLiteral("org.xfce.mousepad"),
        .bundlePath = QStringLiteral("/usr/share/applications/org.xfce.mousepad.desktop") });
    use(window(editor, QStringLiteral("notes.txt")));
    sim.fileManager().launch();
    const quint32 folder = sim.fileManager().openWindow(QDir::tempPath());
    use(folder);
    // The editor is brought to the front last, so the file manager can only be in front later
    // because of the drop.
    use(sim.world().windowsOf(editor).first());
    SimFileActions opener;
    SwitcherDeps d = deps();
    d.files = &opener;
    sw = std::make_unique<Switcher>(d);
    const QStringList files { QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt") };
    // Finds a tile by its title, so the test doesn't depend on the order of the windows; -1 if no
    // tile has it.
    auto tileOf = [&](const QString& title) {
        for (int i = 0; i < switcher().tiles().size(); ++i) {
            if (switcher().tiles()[i]->text() == title) {
                return i;
            }
        }
        return -1;
    };

    switcher().step(false, 0, true);
    const int fileManagerTile = tileOf(sim.world().window(folder)->title);
    ASSERT_GE(fileManagerTile, 0);
    EXPECT_TRUE(switcher().drop(files, fileManagerTile));
    EXPECT_FALSE(switcher().isOpen());
    EXPECT_TRUE(opener.openedWith().isEmpty());
    EXPECT_EQ(sim.world().frontmost(), sim.fileManager().pid());

    switcher().step(false, 0, true);
    EXPECT_TRUE(switcher().drop(files, tileOf(QStringLiteral("notes.txt"))));
    // One entry with both files: they are opened in a single request, under the editor's desktop
    // entry, and the earlier drop on the file manager has added none.
    EXPECT_EQ(opener.openedWith(),
        QList<SimFileActions::OpenWith>(
            { { files, QStringLiteral("/usr/share/applications/org.xfce.mousepad.desktop") } }));
}

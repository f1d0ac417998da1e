#include "bar_test_support.h"

#include "main/bar/previews/preview.h"
#include "main/bar/previews/preview_panel.h"
#include "main/bar/previews/preview_tile.h"
#include "main/core/bar_helpers.h"
#include "main/core/window_thumbs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

TEST(PreviewStrip, TilesAndPlacement)
{
    EXPECT_EQ(PreviewStrip::tileLimit(1440), 6);
    EXPECT_EQ(PreviewStrip::tileLimit(267), 1);
    EXPECT_EQ(PreviewStrip::tileLimit(100), 1);

    const Rect screen(0, 0, 1440, 900);
    const Rect bottomBar(0, 0, 1440, 48);
    const Rect topBar(0, 852, 1440, 48);
    const struct {
        int tiles;
        double mid;
        bool barTop;
        Rect frame;
    } cases[] = {
        { 6, 720, false, Rect(32, 54, 1376, 186) }, { 3, 720, false, Rect(374, 54, 692, 186) },
        { 3, 40, false, Rect(6, 54, 692, 186) }, // clamped at the left end
        { 3, 1420, false, Rect(742, 54, 692, 186) }, // and at the right end
        { 3, 720, true, Rect(374, 660, 692, 186) }, // below a bar at the top
    };
    for (const auto& c : cases) {
        const Rect r = PreviewStrip::frame(c.tiles, c.mid, screen, c.barTop ? topBar : bottomBar, c.barTop);
        EXPECT_EQ(r.origin.x, c.frame.origin.x) << c.tiles << " at " << c.mid;
        EXPECT_EQ(r.origin.y, c.frame.origin.y) << c.tiles << " at " << c.mid;
        EXPECT_EQ(r.size.width, c.frame.size.width);
        EXPECT_EQ(r.size.height, c.frame.size.height);
    }
    // Too wide for its screen: the right end wins.
    const Rect narrow = PreviewStrip::frame(1, 50, Rect(0, 0, 200, 400), bottomBar, false);
    EXPECT_EQ(narrow.origin.x, 200 - 236 - 6);
}

struct PreviewControllerTest : SimBarTest {
    PreviewController* strip = nullptr;
    TaskButton* a = nullptr;
    TaskButton* b = nullptr;
    PreviewControllerTest()
    {
        appWith("A", "a");
        appWith("B", "b");
        startBars();
        strip = manager->primary()->previews();
        a = taskButtons(manager->primary())[0];
        b = taskButtons(manager->primary())[1];
    }
    void run(double seconds) { sim.scheduler().advance(seconds); }
};

TEST_F(PreviewControllerTest, ShowsAfterARestMovesAtOnceAndHidesAfterLeaving)
{
    // hidden -> show pending -> shown
    strip->hoverStart(a);
    EXPECT_TRUE(strip->showPending());
    run(0.35);
    EXPECT_FALSE(strip->isVisible());
    strip->hoverStart(b); // another button restarts the wait
    run(0.35);
    EXPECT_FALSE(strip->isVisible());
    run(0.1);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->shownFor(), b);

    // shown: another button at once.
    strip->hoverEnd();
    strip->hoverStart(a);
    EXPECT_EQ(strip->shownFor(), a);
    EXPECT_FALSE(strip->hidePending());

    // hide pending -> shown when the pointer reaches the strip in time.
    strip->hoverEnd();
    run(0.2);
    strip->stripEntered();
    run(1.0);
    EXPECT_TRUE(strip->isVisible());

    // hide pending -> hidden.
    strip->hoverEnd();
    run(0.25);
    EXPECT_TRUE(strip->isVisible());
    run(0.1);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(strip->shownFor());

    // show pending -> hidden by a press; leaving before 0.4 s shows nothing.
    strip->hoverStart(a);
    strip->hide();
    run(1.0);
    EXPECT_FALSE(strip->isVisible());
    strip->hoverStart(a);
    strip->hoverEnd();
    run(1.0);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(PreviewControllerTest, EveryShowAndHideMakesOlderWorkStale)
{
    const qint64 start = strip->token();
    strip->show(a);
    const qint64 shown = strip->token();
    EXPECT_EQ(shown, start + 1);
    strip->hide();
    EXPECT_NE(strip->token(), shown) << "work begun for the first show is stale";
    strip->show(b);
    strip->show(b);
    EXPECT_EQ(strip->token(), shown + 3);
}

// The strip names the button's windows: a tip over the button would cover its edge, and the
// button's menu opens where the strip stood.
TEST_F(PreviewControllerTest, AShownStripHoldsItsButtonsTipAndTheButtonsMenuHidesIt)
{
    // A widget that shows its tip takes the help event; one that has none lets it go on.
    const auto tipShown = [](TaskButton* button) {
        QHelpEvent help(
            QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
        QApplication::sendEvent(button, &help);
        return help.isAccepted();
    };
    EXPECT_TRUE(tipShown(a)) << "without the strip the button has its tip";
    strip->show(a);
    EXPECT_FALSE(tipShown(a));
    EXPECT_TRUE(tipShown(b)) << "a strip shown for another button holds no tip";
    QToolTip::hideText();

    QTest::mouseClick(a, Qt::RightButton, {}, a->rect().center());
    EXPECT_FALSE(strip->isVisible());
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "the button's menu";
    menu->close();
}

// The strip itself on the simulated desktop: tiles with the windows' images, a pick that raises,
// and the shared image cache on the virtual clock.
struct PreviewStripTest : SimBarTest {
    qint32 pid = 0;
    quint32 first = 0;
    quint32 second = 0;
    PreviewController* strip = nullptr;

    PreviewStripTest()
    {
        Settings::setGroupByApp(true);
        pid = app("Editor");
        first = window(pid, "one");
        second = window(pid, "two", Rect(200, 200, 640, 400), true);
        startBars();
        strip = manager->primary()->previews();
    }
    TaskButton* button() { return taskButtons(manager->primary()).value(0); }
    // The colour at the top of the image of the tile of the window with that title; the drawn
    // window images are flat colours.
    QRgb tileColour(const QString& title)
    {
        for (PreviewTile* tile : strip->tiles()) {
            if (tile->item()->title == title) {
                const QImage img = tile->imageView()->pixmap().toImage();
                return img.isNull() ? 0 : img.pixel(img.width() / 2, 2);
            }
        }
        return 0;
    }
    static QRgb colour(quint32 window) { return SimWindowCapture::colourOf(window).rgb(); }
};

TEST_F(PreviewStripTest, TilesShowTheWindowsImagesAndAPickRaisesItsWindow)
{
    ASSERT_TRUE(button());
    strip->show(button());
    ASSERT_EQ(strip->tiles().size(), 2);
    EXPECT_TRUE(strip->panel()->isVisible());
    EXPECT_TRUE(strip->panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus) << "never takes the focus";
    const QStringList titles { strip->tiles()[0]->title(), strip->tiles()[1]->title() };
    EXPECT_TRUE(titles.contains("two  (minimized)")) << titles.join(',').toStdString();
    sim.scheduler().runPending();
    EXPECT_EQ(tileColour("one"), colour(first));
    EXPECT_EQ(tileColour("two"), colour(second));
    EXPECT_TRUE(sim.capture().sizes().contains(QSize(800, 600).scaled(440, 260, Qt::KeepAspectRatio)))
        << "an 800 x 600 window fits 440 x 260";

    PreviewTile* minimised = strip->tiles()[0]->item()->minimized ? strip->tiles()[0] : strip->tiles()[1];
    minimised->onPick();
    sim.scheduler().runPending();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(sim.world().frontToBack().value(0), second) << "the minimised window is restored and raised";
}

// A tool tip would open over the neighbouring previews, and the close mark stands out on the dark
// panel as the title does.
TEST_F(PreviewStripTest, TilesShowNoToolTipAndAVisibleCloseMark)
{
    ASSERT_TRUE(button());
    strip->show(button());
    ASSERT_FALSE(strip->tiles().isEmpty());
    for (PreviewTile* tile : strip->tiles()) {
        for (QWidget* w : tile->findChildren<QWidget*>()) {
            EXPECT_TRUE(w->toolTip().isEmpty()) << w->toolTip().toStdString();
        }
        for (QToolButton* close : tile->findChildren<QToolButton*>()) {
            QImage shown(close->size(), QImage::Format_RGB32);
            shown.fill(QColor(30, 30, 32));
            close->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
            int brightest = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    brightest = std::max(brightest, qGray(shown.pixel(x, y)));
                }
            }
            EXPECT_GT(brightest, 200) << "the close mark is hard to see";
        }
    }
}

TEST_F(PreviewStripTest, CachedImagesShowAtOnceAndAGoneWindowsImageIsDropped)
{
    strip->show(button());
    sim.scheduler().runPending();
    const int taken = sim.capture().captures();
    ASSERT_EQ(taken, 2);

    // Within 3 s: the cached images, nothing captured.
    sim.scheduler().advance(2);
    strip->show(button());
    EXPECT_EQ(tileColour("one"), colour(first)) << "shown before any capture";
    sim.scheduler().runPending();
    EXPECT_EQ(sim.capture().captures(), taken);

    // Later: shown at once, taken again.
    sim.scheduler().advance(5);
    strip->show(button());
    EXPECT_EQ(tileColour("two"), colour(second));
    sim.scheduler().runPending();
    EXPECT_EQ(sim.capture().captures(), taken + 2);

    // A hide while a capture is awaited: the image is cached, the newer strip is not touched.
    sim.scheduler().advance(5);
    strip->show(button());
    strip->hide();
    sim.scheduler().runPending();
    // The capture asked before the hide lands in the cache; no other is asked after it.
    const auto& cache = manager->thumbs().cache();
    EXPECT_EQ(std::max(cache.value(first).at, cache.value(second).at), sim.scheduler().now());
    EXPECT_EQ(sim.capture().captures(), taken + 3);

    sim.capture().windowGone(first);
    EXPECT_FALSE(manager->thumbs().cache().contains(first)) << "X gives its number to new windows";
    EXPECT_TRUE(sim.capture().lastImage(first).isNull());
    EXPECT_TRUE(manager->thumbs().cache().contains(second));
}

// The strip needs no bar: a host and an anchor of the test's own give it a screen, a bar to stand
// on, windows to show and somewhere to send a pick.
struct PreviewHostTest : ::testing::Test {
    struct Host final : PreviewHost {
        Rect screen { 0, 0, 1000, 800 };
        Rect bar { 0, 0, 1000, 40 };
        QStringList raised;
        int refreshes = 0;
        std::optional<Rect> screenFrame() const override { return screen; }
        std::optional<Rect> barFrame() const override { return bar; }
        WindowThumbs* thumbs() const override { return nullptr; }
        void raise(const WinItemRef& item) override { raised << item->title; }
        void refreshSoon() override { ++refreshes; }
    };
    struct Anchor final : PreviewAnchor {
        QPointer<QWidget> button;
        QList<WinItemRef> items;
        QWidget* anchorWidget() override { return button; }
        QList<WinItemRef> previewItems() const override { return items; }
    };

    SimDesktop sim;
    QWidget row;
    Host* host = nullptr;
    std::unique_ptr<PreviewController> strip;
    Anchor anchor;

    PreviewHostTest()
    {
        sim.install();
        auto owned = std::make_unique<Host>();
        host = owned.get();
        strip = std::make_unique<PreviewController>(std::move(owned), nullptr);
        row.setGeometry(0, 760, 1000, 40);
        anchor.button = new QWidget(&row);
        anchor.button->setGeometry(480, 0, 40, 40);
        for (int i = 1; i <= 5; ++i) {
            anchor.items.append(
                std::make_shared<WinItem>(AxElement {}, nullptr, QStringLiteral("w%1").arg(i), false));
        }
    }
    ~PreviewHostTest() override
    {
        strip.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(PreviewHostTest, TheStripFitsTheHostsScreenAndAPickGoesToTheHost)
{
    strip->hoverStart(&anchor);
    sim.scheduler().advance(PreviewController::showDelay);
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->shownFor(), &anchor);
    // Four tiles fit the host's 1000-point screen, though the anchor stands for five windows.
    ASSERT_EQ(strip->tiles().size(), PreviewStrip::tileLimit(host->screen.size.width));
    ASSERT_EQ(strip->tiles().size(), 4);
    const Rect button = fromQtRect(QRect(anchor.button->mapToGlobal(QPoint(0, 0)), anchor.button->size()));
    EXPECT_EQ(strip->panel()->geometry(),
        toQtRect(PreviewStrip::frame(4, button.midX(), host->screen, host->bar, Settings::barTop())));

    strip->tiles()[1]->onPick();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(host->raised, QStringList { "w2" });
    EXPECT_EQ(host->refreshes, 1);
}

TEST_F(PreviewHostTest, AnAnchorGoneBeforeTheDelayShowsNothing)
{
    strip->hoverStart(&anchor);
    delete anchor.button;
    sim.scheduler().advance(1.0);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->shownFor(), nullptr);
    EXPECT_TRUE(host->raised.isEmpty());
}

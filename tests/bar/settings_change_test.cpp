// What the bars do when the settings window changes a setting: each setting's change asks for no
// more than it needs (nothing, a repaint, a relayout, a new tray, new bars), and the bars then show
// what new bars would.
#include "bar_test_support.h"

#include "main/bar/bar_look.h"
#include "main/bar/tray/tray.h"
#include "main/core/notification_center.h"
#include "main/settings/settings_window.h"
#include "platform/port/settings_store.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <cmath>

using namespace Qt::StringLiterals;
using Settings::Change;
using Settings::Kind;
using Settings::Setting;

namespace {

// A picture of the folder a pin shows and of the file manager's own icon, for its tint to change.
QImage picture(QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            image.setPixel(x, y, qRgba(150, 150, 150, 255));
        }
    }
    return image;
}

// A bar as the user and the window system see it: its frame, what the window system was last told
// of it, and its picture.
struct BarSight {
    Rect frame;
    Rect told;
    bool top = false;
    bool reserve = false;
    QImage picture;
};

struct SettingsChangeTest : SimBarTest {
    QTemporaryDir home;

    // A desktop where every setting the bar shows has something to show: an application with two
    // windows (grouped, counted), one with one, the file manager (tinted), a pinned folder, the
    // overview Task View opens, and a second time zone on the clock.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        sim.catalogue().add({ u"/usr/share/applications/thunar.desktop"_s, u"Files"_s, u"thunar"_s },
            picture(qRgba(40, 120, 220, 255)));
        sim.catalogue().add(
            { Taskbar::taskViewTarget(), u"Mission Control"_s, u"com.apple.exposelauncher"_s });
        const qint32 mail = app(u"Mail"_s);
        window(mail, u"Inbox"_s);
        window(mail, u"Draft"_s);
        appWith(u"Notes"_s, u"Shopping"_s);
        window(app(u"Files"_s, u"thunar"_s), u"Home"_s);
        QDir().mkpath(home.filePath(u"Projects"_s));
        pins().add({ home.filePath(u"Projects"_s) });
        Settings::setClockSecondZone(true);
        Settings::setSecondZone(u"Asia/Tokyo"_s);
        Settings::setFileManagerAsFolder(true);
        Settings::setTaskView(true);
        startBars();
        settle();
    }

    // Long enough for the change of a burst, icons read, theme looks released and posted deletions.
    void settle()
    {
        sim.scheduler().advance(1.2);
        flushDeletes();
        QCoreApplication::processEvents();
    }

    BarSight sight(Taskbar* bar)
    {
        flushDeletes();
        QCoreApplication::processEvents();
        BarSight s;
        s.frame = bar->panel()->frame();
        const quintptr window = quintptr(bar->panel()->winId());
        // Made once, then placed again: the last word the window system had of this window.
        for (const QList<SimShellWindows::Bar>* told :
            { &sim.shellWindows().bars(), &sim.shellWindows().placed() }) {
            for (const SimShellWindows::Bar& t : *told) {
                if (t.nativeWindow == window) {
                    s.told = t.barFrame;
                    s.top = t.top;
                    s.reserve = t.reserve;
                }
            }
        }
        s.picture = bar->panel()->grab().toImage();
        return s;
    }

    QList<BarPanel*> barWindows() const
    {
        QList<BarPanel*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* panel = qobject_cast<BarPanel*>(w)) {
                out.append(panel);
            }
        }
        return out;
    }

    // Another value than the stored one, as a user could give it.
    void change(const Setting& s)
    {
        const QHash<QString, plist::Value> chosen = {
            { u"secondZone"_s, plist::Value(u"Europe/Paris"_s) },
            { u"appOrder"_s, plist::Value(plist::Array { u"com.example.Notes"_s, u"thunar"_s }) },
            { u"pins"_s, plist::Value(plist::Array { home.filePath(u"Projects"_s), home.path() }) },
        };
        if (chosen.contains(s.name)) {
            Settings::store(s, chosen.value(s.name));
            return;
        }
        switch (s.kind) {
        case Kind::OnSwitch:
        case Kind::OffSwitch:
        case Kind::Fahrenheit:
        case Kind::BoolOnly:
            Settings::store(s, !Settings::readSwitch(s));
            return;
        case Kind::LoginItem:
            Settings::setOpenAtLogin(!Settings::openAtLogin());
            return;
        case Kind::Integer: {
            const int now = Settings::readInteger(s);
            const int next = s.max && now + 1 > int(*s.max) ? int(s.min.value_or(0)) : now + 1;
            Settings::store(s, next);
            return;
        }
        case Kind::Number:
            Settings::store(s, s.min && s.max ? *s.min + 0.4 * (*s.max - *s.min) : 0.6);
            return;
        case Kind::Colour:
            Settings::storeColour(s, QColor(200, 40, 60));
            return;
        case Kind::Text:
            Settings::store(s, u"x"_s);
            return;
        case Kind::List:
            Settings::store(s, plist::Array { u"x"_s });
            return;
        case Kind::KeyCode:
            Settings::store(s, 50);
            return;
        }
    }
};

qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return n;
}

} // namespace

// Every setting, changed and named in the notice: a change short of a rebuild keeps the bar and
// its window, and the bar then looks as a bar built anew would, told to the window system alike.
TEST_F(SettingsChangeTest, EverySettingsChangeShowsWhatANewBarWouldAndOnlyARebuildMakesOne)
{
    const plist::Dict baseline = Settings::d().dictionary();
    const bool loginItem = Settings::openAtLogin();
    for (const QList<Setting>* rows :
        { &Settings::table(), &Settings::switcherTable(), &Settings::barStateTable() }) {
        for (const Setting& s : *rows) {
            SCOPED_TRACE(s.name.toStdString());
            Settings::d().replaceAll(baseline);
            if (Settings::openAtLogin() != loginItem) {
                Settings::setOpenAtLogin(loginItem);
            }
            manager->rebuildBars();
            settle();
            Taskbar* bar = manager->primary();
            ASSERT_TRUE(bar);
            BarPanel* panel = bar->panel();

            change(s);
            NotificationCenter::shared().post(Settings::changed, s.name);
            sim.scheduler().advance(0.16);
            ASSERT_TRUE(manager->primary());
            if (s.change == Change::Rebuild) {
                EXPECT_NE(manager->primary(), bar) << "a change that asks for new bars made none";
                continue;
            }
            EXPECT_EQ(manager->primary(), bar);
            EXPECT_EQ(bar->panel(), panel);
            const BarSight taken = sight(bar);

            manager->rebuildBars();
            // The new tray's readings (the volume) come in from their queues; the clock stands.
            sim.scheduler().runPending();
            const BarSight rebuilt = sight(manager->primary());
            EXPECT_EQ(taken.frame, rebuilt.frame);
            EXPECT_EQ(taken.told, rebuilt.told);
            EXPECT_EQ(taken.top, rebuilt.top);
            EXPECT_EQ(taken.reserve, rebuilt.reserve);
            EXPECT_EQ(differingPixels(taken.picture, rebuilt.picture), 0)
                << "the bar does not look as a new bar does after this change";
        }
    }
}

namespace {

struct BurstCase {
    const char* what;
    QStringList named; // the settings the notices of one burst name, in order
    bool newBar;
    bool newTray;
    bool newButtons;
    bool ticks;
};

} // namespace

// What a burst of notices makes again: the most that any of them asks, once.
TEST_F(SettingsChangeTest, ABurstDoesTheMostItsNoticesAskOnce)
{
    const QList<BurstCase> cases = {
        { "a setting no bar shows", { u"snapping"_s }, false, false, false, false },
        { "a colour", { u"opacity"_s, u"barColor"_s }, false, false, false, false },
        { "a size", { u"iconSize"_s }, false, false, true, true },
        { "a tray button", { u"trayWifi"_s }, false, true, true, true },
        { "a colour and a tray button", { u"opacity"_s, u"trayWifi"_s, u"opacity"_s }, false, true, true,
            true },
        { "a size and the edge", { u"iconSize"_s, u"barTop"_s, u"iconSize"_s }, true, true, true, true },
        { "a notice naming no setting", { QString() }, true, true, true, true },
        { "a notice naming a setting not in any list", { u"noSuchSetting"_s }, true, true, true, true },
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.what);
        Taskbar* bar = manager->primary();
        ASSERT_TRUE(bar);
        Tray* tray = bar->tray();
        const QList<TaskButton*> buttons = taskButtons(bar);
        ASSERT_FALSE(buttons.isEmpty());
        QSignalSpy rebuilt(manager.get(), &BarManager::barsRebuilt);
        const int ticks = manager->ticks();
        for (const QString& name : c.named) {
            NotificationCenter::shared().post(Settings::changed, name);
            sim.scheduler().advance(0.01);
        }
        // Just past 0.15 s from the first notice.
        sim.scheduler().advance(0.151 - 0.01 * double(c.named.size()));
        EXPECT_EQ(rebuilt.count(), c.newBar ? 1 : 0);
        EXPECT_EQ(manager->primary() != bar, c.newBar);
        EXPECT_EQ(manager->primary()->tray() != tray, c.newTray);
        EXPECT_EQ(taskButtons(manager->primary()).first() != buttons.first(), c.newButtons);
        EXPECT_EQ(manager->ticks() != ticks, c.ticks);
        settle();
    }
}

// Dragging the bar's sliders moves, sizes and repaints the bar it has: no bar window is made, the
// window system hears of the new height once the drag's steps have been taken in.
TEST_F(SettingsChangeTest, ASliderDragInTheSettingsWindowRebuildsNoBar)
{
    Taskbar* bar = manager->primary();
    ASSERT_TRUE(bar);
    BarPanel* panel = bar->panel();
    const WId native = panel->winId();
    const QList<BarPanel*> windows = barWindows();
    const qsizetype made = sim.shellWindows().bars().size();
    QSignalSpy rebuilt(manager.get(), &BarManager::barsRebuilt);

    SettingsWindow settings;
    settings.build();
    auto* height = settings.window()->findChild<QSlider*>(u"barHeight"_s);
    auto* blur = settings.window()->findChild<QSlider*>(u"opacity"_s);
    ASSERT_TRUE(height && blur);
    // A drag moves the slider a little every 20 ms as the pointer moves: the height up from 44 to
    // 60 a point at a time, then the blur from 1 down to a half, a hundredth at a time.
    for (int step = 0; step < 16; ++step) {
        height->setValue(height->value() + 1);
        sim.scheduler().advance(0.02);
    }
    for (int step = 0; step < 50; ++step) {
        blur->setValue(blur->value() - 10);
        sim.scheduler().advance(0.02);
    }
    settle();

    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(manager->primary(), bar);
    EXPECT_EQ(bar->panel(), panel);
    EXPECT_EQ(panel->winId(), native);
    EXPECT_EQ(barWindows(), windows) << "a bar window was made";
    EXPECT_EQ(sim.shellWindows().bars().size(), made);

    EXPECT_EQ(Settings::barHeight(), 60.0);
    EXPECT_EQ(panel->frame().height(), 60.0);
    ASSERT_FALSE(sim.shellWindows().placed().isEmpty());
    EXPECT_EQ(sim.shellWindows().placed().last().barFrame, panel->frame());
    EXPECT_TRUE(sim.shellWindows().placed().last().reserve);
    for (TaskButton* button : taskButtons(bar)) {
        EXPECT_EQ(button->height(), 56);
    }
    EXPECT_NEAR(Settings::opacity(), 0.5, 1e-9);
    const std::optional<QColor> shown = BarLook::backgroundColour(panel->content(), u"blur"_s);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->alphaF(), 0.92 * 0.5, 0.01);
}

// A setting that needs new bars still has them made: the edge the bar stands on.
TEST_F(SettingsChangeTest, ASettingThatNeedsNewBarsStillRebuildsThem)
{
    Taskbar* bar = manager->primary();
    QSignalSpy rebuilt(manager.get(), &BarManager::barsRebuilt);
    SettingsWindow settings;
    settings.build();
    auto* top = settings.window()->findChild<QCheckBox*>(u"barTop"_s);
    ASSERT_TRUE(top);
    top->click();
    sim.scheduler().advance(0.16);
    EXPECT_EQ(rebuilt.count(), 1);
    ASSERT_TRUE(manager->primary());
    EXPECT_NE(manager->primary(), bar);
    ASSERT_FALSE(sim.shellWindows().bars().isEmpty());
    EXPECT_TRUE(sim.shellWindows().bars().last().top);
    EXPECT_EQ(sim.shellWindows().bars().last().nativeWindow, quintptr(manager->primary()->panel()->winId()));
}

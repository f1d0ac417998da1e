// Pins: the stored list, pin buttons, the bar's drop area, and pins surviving a restart.
#include "bar_test_support.h"

#include "main/bar/pins.h"
#include "platform/linux/linux_settings_store.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Each test drives pins on a simulated desktop and reads back what the stored list, a button or a
// bar shows. Adding a pin writes the list to the settings store, Pins::all() reads it from there,
// and the bars build their PinButtons from it. Folders and plain files are really made under a
// temporary home, as adding looks at what a path is; applications exist only as entries a test
// puts in the catalogue first. Tests with whole bars set screens, pins and order before
// startBars(), and the restart test swaps in a file-backed store for the simulated one.
struct PinsTest : SimBarTest {
    QTemporaryDir home;
    QString folder(const QString& name)
    {
        const QString path = home.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString file(const QString& name)
    {
        // Opening for writing is enough to create an empty file; it closes when f leaves the
        // scope.
        const QString path = home.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
};

TEST_F(PinsTest, AddKeepsEachFolderOnceAndSkipsWhatIsNoFolder)
{
    const QString docs = folder(QStringLiteral("Documents"));
    const QString work = folder(QStringLiteral("Work"));
    // Of four paths one is kept: the second docs is a duplicate, notes.txt is a file and "missing"
    // is not on the disk.
    pins().add({ docs, docs, file(QStringLiteral("notes.txt")), home.filePath(QStringLiteral("missing")) });
    EXPECT_EQ(Pins::all(), QStringList { docs });
    // Counted after the first add, so the difference below belongs to the second add alone.
    const int writes = sim.defaults().writes();
    pins().add({ home.filePath(QStringLiteral("missing")) });
    EXPECT_EQ(sim.defaults().writes(), writes + 1); // written back all the same
    // docs is pinned already and keeps its place, so work goes behind it although it is named
    // first here.
    pins().add({ work, docs });
    EXPECT_EQ(Pins::all(), (QStringList { docs, work }));
    Pins::remove(docs);
    EXPECT_EQ(Pins::all(), QStringList { work });
}

TEST_F(PinsTest, StoredValuesThatAreNoListOfTextsReadAsNoPins)
{
    // A bare text, a number, and an array with one member that is no text. The last shows that one
    // wrong member voids the whole list: "/a" is not kept either.
    const plist::Value values[] = { plist::Value(QStringLiteral("/Users")), plist::Value(qint64(3)),
        plist::Value(plist::Array { plist::Value(QStringLiteral("/a")), plist::Value(true) }) };
    for (const auto& v : values) {
        // Written straight to the store, past add(), which takes only paths.
        sim.defaults().set(Pins::key, v);
        EXPECT_TRUE(Pins::all().isEmpty());
        EXPECT_TRUE(pins().folders().isEmpty());
        EXPECT_TRUE(pins().apps().isEmpty());
    }
}

TEST_F(PinsTest, ApplicationsAndFolders)
{
    sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
        QStringLiteral("com.apple.Maps") });
    // A real directory whose ending differs from ".app" in case only; it must count as a folder.
    const QString capital = folder(QStringLiteral("Tool.App"));
    const QString reports = folder(QStringLiteral("Reports.2024"));
    // The test makes no Maps.app directory; its catalogue entry is what lets it in.
    pins().add({ QStringLiteral("/Applications/Maps.app"), capital, reports });
    EXPECT_EQ(pins().apps(), QStringList { QStringLiteral("/Applications/Maps.app") });
    EXPECT_EQ(pins().folders(), (QStringList { capital, reports }));
    // The name shown drops the ending of a folder too: "Reports.2024" reads "Reports".
    EXPECT_EQ(pins().displayName(reports), QStringLiteral("Reports"));
    EXPECT_EQ(pins().displayName(capital), QStringLiteral("Tool"));
    // An application is ordered by its bundle identifier, one the catalogue does not know by its
    // path, and a folder by its path.
    EXPECT_EQ(pins().orderKey(QStringLiteral("/Applications/Maps.app")), QStringLiteral("com.apple.Maps"));
    EXPECT_EQ(
        pins().orderKey(QStringLiteral("/Applications/Gone.app")), QStringLiteral("/Applications/Gone.app"));
    EXPECT_EQ(pins().orderKey(reports), reports);
}

TEST_F(PinsTest, PinButtonLook)
{
    // Titles are on before any button is built, so the folder button below is narrow and untitled
    // because it is a folder, not because of the setting.
    Settings::setShowTitles(true);
    sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
        QStringLiteral("com.apple.Maps") });
    PinButton app(QStringLiteral("/Applications/Maps.app"), pins());
    EXPECT_EQ(app.width(), 150);
    EXPECT_EQ(app.title(), QStringLiteral(" Maps"));
    EXPECT_EQ(app.toolTip(), plainToolTip(QStringLiteral("Maps (not running)")));
    EXPECT_TRUE(app.acceptDrops());
    PinButton dir(folder(QStringLiteral("Reports.2024")), pins());
    EXPECT_EQ(dir.width(), 40); // iconSize 30 + 10
    EXPECT_TRUE(dir.title().isEmpty());
    EXPECT_EQ(dir.toolTip(), plainToolTip(QStringLiteral("Reports\nClick to see what's inside")));
    EXPECT_FALSE(dir.acceptDrops());
    // An application is named by its entry's name, not by its file's.
    sim.catalogue().add({ QStringLiteral("/usr/share/applications/debian-xterm.app"), QStringLiteral("XTerm"),
        QStringLiteral("debian-xterm") });
    PinButton xterm(QStringLiteral("/usr/share/applications/debian-xterm.app"), pins());
    EXPECT_EQ(xterm.title(), QStringLiteral(" XTerm"));
    EXPECT_EQ(xterm.toolTip(), plainToolTip(QStringLiteral("XTerm (not running)")));
}

TEST_F(PinsTest, ClickingAnApplicationPinLaunchesIt)
{
    sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
        QStringLiteral("com.apple.Maps") });
    PinButton app(QStringLiteral("/Applications/Maps.app"), pins());
    // Called directly, so the button needs neither showing nor a mouse event; the simulated
    // catalogue records the launch.
    app.clicked();
    EXPECT_EQ(sim.catalogue().launched(), QStringList { QStringLiteral("/Applications/Maps.app") });
}

TEST_F(PinsTest, FolderPinMenuEntriesOpenRevealAndUnpin)
{
    const QString docs = folder(QStringLiteral("Documents"));
    pins().add({ docs });
    PinButton button(docs, pins());
    int changes = 0;
    // Counts over all three entries triggered below. The total of 1 means that opening and
    // revealing report no change, only unpinning does.
    button.onChange = [&] { ++changes; };
    // The caller owns the menu that buildContextMenu() returns.
    std::unique_ptr<QMenu> menu(button.buildContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(texts,
        (QStringList { QStringLiteral("Open"), QStringLiteral("Show in the file manager"),
            QStringLiteral("-"), QStringLiteral("Unpin from taskbar") }));
    // The separator counts as an action: 0 opens, 1 reveals, 2 is the separator and 3 unpins.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(files.opened(), QStringList { docs });
    EXPECT_EQ(files.revealed(), QStringList { docs });
    menu->actions()[3]->trigger();
    EXPECT_TRUE(Pins::all().isEmpty());
    EXPECT_EQ(changes, 1);
}

TEST_F(PinsTest, FilesDroppedOnAnApplicationPinOpenInIt)
{
    sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
        QStringLiteral("com.apple.Maps") });
    PinButton app(QStringLiteral("/Applications/Maps.app"), pins());
    // Qt's drag and drop events only point to their data, so it must outlive both events.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/route.gpx")) });
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&app, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The highlight comes with an accepted drag and must be gone after the drop, which ends
    // without a leave event.
    EXPECT_TRUE(app.dropHighlight());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&app, &drop);
    EXPECT_FALSE(app.dropHighlight());
    // One call, with the list of files as local paths rather than URLs, and the application's
    // path.
    EXPECT_EQ(files.openedWith(),
        (QList<SimFileActions::OpenWith> {
            { { QStringLiteral("/tmp/route.gpx") }, QStringLiteral("/Applications/Maps.app") } }));
}

TEST_F(PinsTest, DroppingOnTheBarPinsOnlyFoldersAndApplications)
{
    sim.catalogue().add({ QStringLiteral("/Applications/Maps.app"), QStringLiteral("Maps"),
        QStringLiteral("com.apple.Maps") });
    startBars();
    DropView* view = manager->primary()->panel()->content();
    // Text without URLs holds nothing to pin, so the drag is refused on entering.
    QMimeData text;
    text.setText(QStringLiteral("some words"));
    QDragEnterEvent refused(QPoint(2, 2), Qt::LinkAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &refused);
    EXPECT_FALSE(refused.isAccepted());

    const QString docs = folder(QStringLiteral("Documents"));
    QMimeData mixed;
    // A plain file among the three does not spoil the drag. It is left out at the drop, and the
    // other two are pinned in the order they came.
    mixed.setUrls({ QUrl::fromLocalFile(file(QStringLiteral("a.txt"))), QUrl::fromLocalFile(docs),
        QUrl::fromLocalFile(QStringLiteral("/Applications/Maps.app")) });
    QDragEnterEvent enter(QPoint(2, 2), Qt::LinkAction, &mixed, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::LinkAction, &mixed, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_EQ(Pins::all(), (QStringList { docs, QStringLiteral("/Applications/Maps.app") }));
    // The folder shows at once with its separator; the application joins the task row at the refresh.
    const auto pins = manager->primary()->arrangedPins();
    ASSERT_EQ(pins.size(), 2);
    EXPECT_EQ(qobject_cast<PinButton*>(pins[0])->url(), docs);
    // The separator is no PinButton, so the cast gives null.
    EXPECT_FALSE(qobject_cast<PinButton*>(pins[1]));
    // Moves the virtual clock past the delayed refresh; no real time is waited.
    sim.scheduler().advance(0.2);
    ASSERT_EQ(manager->primary()->arrangedTasks().size(), 1);
    EXPECT_EQ(qobject_cast<PinButton*>(manager->primary()->arrangedTasks()[0])->url(),
        QStringLiteral("/Applications/Maps.app"));
}

TEST_F(PinsTest, UnpinningRebuildsThePinsOfEveryBarAtOnce)
{
    ScreenInfo second;
    second.frame = Rect(1440, 0, 1920, 1080);
    second.visibleFrame = second.frame;
    second.displayNumber = 2;
    // Keeps the first screen and adds one. Done before startBars(), so both bars are there from
    // the start.
    sim.world().setScreens({ sim.world().screens().first(), second });
    const QString docs = folder(QStringLiteral("Documents"));
    const QString work = folder(QStringLiteral("Work"));
    pins().add({ docs, work });
    startBars();
    ASSERT_EQ(manager->bars().size(), 2);
    EXPECT_EQ(manager->bars()[1]->arrangedPins().size(), 3); // two folders and the separator
    auto* first = qobject_cast<PinButton*>(manager->bars()[0]->arrangedPins()[0]);
    // Unpinning rebuilds the row this button sits in, so first is not used after it.
    first->unpin();
    EXPECT_EQ(manager->bars()[0]->arrangedPins().size(), 2);
    EXPECT_EQ(qobject_cast<PinButton*>(manager->bars()[1]->arrangedPins()[0])->url(), work);
    Pins::remove(work);
    // Asked of the primary bar but checked on the second: a reload reaches both.
    manager->primary()->reloadPins();
    EXPECT_TRUE(manager->bars()[1]->arrangedPins().isEmpty()); // no separator without folders
}

TEST_F(PinsTest, PinsFollowTheUsersIconOrder)
{
    const QString a = folder(QStringLiteral("A"));
    const QString b = folder(QStringLiteral("B"));
    const QString c = folder(QStringLiteral("C"));
    pins().add({ a, b, c });
    // "unrelated" matches no pin and leaves no gap; b is not in the order and comes after those
    // that are, giving c, a, b.
    Settings::setAppOrder({ c, QStringLiteral("unrelated"), a });
    startBars();
    QStringList shown;
    for (QWidget* view : manager->primary()->arrangedPins()) {
        // Skips the separator, which has no url().
        if (auto* pin = qobject_cast<PinButton*>(view)) {
            shown.append(pin->url());
        }
    }
    EXPECT_EQ(shown, (QStringList { c, a, b }));
}

TEST_F(PinsTest, PinningAndUnpinningSurviveARestart)
{
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("local.malvory.plist"));
    const QString docs = folder(QStringLiteral("Documents"));
    const QString work = folder(QStringLiteral("Work"));
    {
        // The block is the first run: the store goes at its end, as it would when the program
        // quits. The platform's pointer is not replaced until the second store is set, so nothing
        // in between may read settings.
        LinuxSettingsStore defaults(path, sim.scheduler(), &sim.log());
        sim.platform().defaults = &defaults;
        startBars();
        manager->primary()->pinChosen({ docs, work });
        qobject_cast<PinButton*>(manager->primary()->arrangedPins()[0])->unpin();
        // The bars and their deferred deletes must go while the store they use still lives.
        manager.reset();
        flushDeletes();
    }
    // Read from the disk itself, so the check does not lean on the store's own reading.
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray xml = stored.readAll();
    EXPECT_TRUE(xml.contains("<key>pinnedFolders</key>"));

    // The second run: a new store on the same path knows only what the file holds.
    LinuxSettingsStore again(path, sim.scheduler(), &sim.log());
    sim.platform().defaults = &again;
    EXPECT_EQ(Pins::all(), QStringList { work });
    startBars();
    const auto pins = manager->primary()->arrangedPins();
    ASSERT_EQ(pins.size(), 2);
    EXPECT_EQ(qobject_cast<PinButton*>(pins[0])->url(), work);
    // again is a local, so the bars are taken down and the platform is given back the simulated
    // store before it goes out of scope.
    manager.reset();
    flushDeletes();
    sim.platform().defaults = &sim.defaults();
}

} // namespace

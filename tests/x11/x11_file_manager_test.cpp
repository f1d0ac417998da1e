#include "main/app/shortcut_wiring.h"
#include "main/core/settings.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/address_panel.h"
#include "main/filemanager/file_manager_setup.h"
#include "main/input/key_remap.h"
#include "main/input/shortcut_pack.h"
#include "main/input/wheel_zoom.h"
#include "platform/linux/linux_file_actions.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/linux/thunar_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/xdg_utility_apps.h"
#include "private_bus.h"
#include "x11_support.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <signal.h>

namespace {

// Thunar on the test desktop with a home, configuration and session bus of its own: nothing of the
// developer's file-manager settings is read or written. One bus per suite, reached through a
// connection of the suite's own: the program's session bus may be another test's, made earlier.
QStringList crumbNames(AddressPanel* panel)
{
    QStringList names;
    if (panel) {
        for (QAbstractButton* b : panel->crumbs()->findChildren<QAbstractButton*>()) {
            names << b->text();
        }
    }
    return names;
}

class ThunarTest : public PrivateBusTest {
protected:
    static void SetUpTestSuite()
    {
        if (!rig().running() || QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            return;
        }
        dir = new QTemporaryDir;
        root = QDir(dir->path()).canonicalPath();
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                 "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE" }) {
            saved.append(
                { name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
        }
        qputenv("HOME", QFile::encodeName(root + QStringLiteral("/me")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
        qputenv("NO_AT_BRIDGE", "1");
        for (const char* folder : { "me/Documents/Work", "me/Downloads", "config", "data", "cache" }) {
            QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(folder));
        }
        PrivateBusTest::SetUpTestSuite();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }

    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(busName);
        PrivateBusTest::TearDownTestSuite();
        for (const auto& [name, value] : saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
        saved.clear();
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        if (!daemon) {
            GTEST_SKIP() << "thunar or dbus-daemon is not installed";
        }
        backend = openBackend();
        ASSERT_TRUE(backend);
        X11Backend* x = backend.get();
        thunar = std::make_unique<ThunarFileManager>(
            FileManagerWindows {
                .applicationId
                = [x] { return x->applicationIdOf(QStringLiteral("Thunar"), QStringLiteral("thunar")); },
                .frontWindow = [x] { return x->mainWindowOf(QStringLiteral("Thunar")); },
                .activate = [x] { return x->activateApplication(QStringLiteral("Thunar")); },
                .typeIntoFront =
                    [x](const QString& titleSuffix, QList<FileManagerKey> keys,
                        std::function<void(bool)> done) {
                        QList<X11Backend::Keystroke> strokes;
                        for (const FileManagerKey& k : keys) {
                            strokes << X11Backend::Keystroke { k.keyCode, k.modifiers, k.text,
                                k.pauseAfterMs };
                        }
                        x->typeIntoMainWindow(
                            QStringLiteral("Thunar"), titleSuffix, strokes, std::move(done));
                    },
            },
            QDBusConnection::connectToBus(address, busName));
        sim.install();
    }

    void TearDown() override
    {
        bar.reset();
        for (pid_t pid : started) {
            ::kill(pid, SIGTERM);
            waitUntil([&] { return rig().clientEnded(pid); });
        }
        if (thunar) {
            bool gone = false;
            thunar->quitForRestart([&] { gone = true; });
            waitUntil([&] { return gone; });
        }
    }

    static inline const QString busName = QStringLiteral("thunar-test");

    QString home() const { return root + QStringLiteral("/me"); }
    QString frontTitle()
    {
        const auto w = thunar->frontWindow();
        return w ? w->title : QString();
    }
    void startThunar(const QString& folder)
    {
        pid_t pid = 0;
        ASSERT_TRUE(startWindow({ "thunar", folder.toStdString() }, &pid));
        started << pid;
    }
    // What Thunar's settings hold, as xfconf's own tool reads them; "unset" when there is nothing.
    static QString xfconf(const QString& property)
    {
        QProcess query;
        query.start(QStringLiteral("xfconf-query"), { "-c", "thunar", "-p", property });
        query.waitForFinished(10000);
        return query.exitCode() == 0 ? QString::fromUtf8(query.readAllStandardOutput()).trimmed()
                                     : QStringLiteral("unset");
    }
    static void setXfconf(const QString& property, const QString& type, const QString& value)
    {
        QProcess::execute(QStringLiteral("xfconf-query"),
            { "-c", "thunar", "-p", property, "-n", "-t", type, "-s", value });
    }

    // The address bar on the real desktop, over this Thunar, with its panel kept in `panel`.
    void startAddressBar()
    {
        Settings::setAddressBar(true);
        AddressBar::Ports ports;
        ports.workspace = &backend->workspace();
        ports.screens = &backend->screens();
        ports.accessibility = &backend->accessibility();
        ports.scheduler = &scheduler;
        ports.fileManager = thunar.get();
        ports.defaults = sim.platform().defaults;
        bar = std::make_unique<AddressBar>(ports, [this](AddressBar& b) {
            auto p = std::make_unique<AddressPanel>(b);
            panel = p.get();
            return p;
        });
        bar->start();
    }

    // Thunar in home's Documents with the title it shows there, and the bar over it showing the
    // folder.
    void openDocumentsWithTheBar(const QString& title)
    {
        startThunar(home() + QStringLiteral("/Documents"));
        ASSERT_TRUE(waitUntil([&] { return frontTitle() == title; })) << frontTitle().toStdString();
        startAddressBar();
        ASSERT_TRUE(waitUntil([&] {
            return crumbNames(panel) == QStringList({ "me", "Documents" });
        })) << crumbNames(panel).join(QLatin1Char('|')).toStdString();
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString root;
    static inline QList<std::pair<const char*, std::optional<QByteArray>>> saved;

    std::unique_ptr<X11Backend> backend;
    std::unique_ptr<ThunarFileManager> thunar;
    SimDesktop sim; // the shell's own settings
    QtScheduler scheduler;
    std::unique_ptr<AddressBar> bar;
    AddressPanel* panel = nullptr;
    QList<pid_t> started;
};

// Thunar's windows on the desktop, as the window manager lists its clients.
int thunarWindows()
{
    int n = 0;
    for (quint32 w : clientList()) {
        n += xprop(w, QStringLiteral("WM_CLASS")).contains(QLatin1String("\"Thunar\""));
    }
    return n;
}

QAbstractButton* crumbNamed(AddressPanel* panel, const QString& name)
{
    for (QAbstractButton* b : panel->crumbs()->findChildren<QAbstractButton*>()) {
        if (b->text() == name) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ThunarTest, TheBarFollowsAndDrivesThunar)
{
    SKIP_UNLESS_XCB();
    // What the set-up would write for the bar: the path in the title, folders from outside as tabs.
    setXfconf(
        QStringLiteral("/misc-full-path-in-window-title"), QStringLiteral("bool"), QStringLiteral("true"));
    setXfconf(QStringLiteral("/misc-open-new-window-as-tab"), QStringLiteral("bool"), QStringLiteral("true"));
    const QString docs = home() + QStringLiteral("/Documents");
    openDocumentsWithTheBar(docs + QStringLiteral(" - Thunar"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(panel->isVisible());
    // Over the window's title bar.
    // Over the window's title bar, following the window where the window manager puts it.
    EXPECT_TRUE(waitUntil([&] {
        return frameOf(windowsOfPid(started.front()).value(0)).contains(panel->geometry().center());
    })) << frameOf(windowsOfPid(started.front()).value(0)).top()
        << " " << panel->geometry().top();

    // The user goes elsewhere in Thunar: the bar follows.
    xdotool({ "search", "--class", "Thunar", "windowactivate", "--sync" });
    xdotool({ "key", "--clearmodifiers", "ctrl+l" });
    xdotool({ "type", "--delay", "30", home() + QStringLiteral("/Downloads") });
    xdotool({ "key", "Return" });
    ASSERT_TRUE(waitUntil([&] {
        return crumbNames(panel) == QStringList({ "me", "Downloads" });
    })) << crumbNames(panel).join(QLatin1Char('|')).toStdString();

    // A breadcrumb takes the window there.
    QAbstractButton* me = crumbNamed(panel, QStringLiteral("me"));
    ASSERT_TRUE(me);
    QTest::mouseClick(me, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == home() + QStringLiteral(" - Thunar"); }))
        << frontTitle().toStdString();
    ASSERT_TRUE(waitUntil([&] { return crumbNames(panel) == QStringList({ "me" }); }));

    // A typed path and Enter.
    bar->focus();
    ASSERT_TRUE(panel->field()->isVisible());
    panel->field()->selectAll();
    QTest::keyClicks(panel->field(), QStringLiteral("~/documents/work"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_FALSE(bar->editing());
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == docs + QStringLiteral("/Work - Thunar"); }))
        << frontTitle().toStdString();
    ASSERT_TRUE(waitUntil([&] { return bar->folder() == docs + QStringLiteral("/Work"); }));

    // New Folder, twice: the second beside the first.
    bar->makeNew(AddressPaths::NewKind::Folder);
    bar->makeNew(AddressPaths::NewKind::Folder);
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/Work/New Folder")).isDir());
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/Work/New Folder 2")).isDir());
}

// The bar stands in Thunar's title bar, where the window manager draws the title, and nowhere
// lower: Thunar's menu starts right under the title bar, and none of it is covered.
TEST_F(ThunarTest, TheBarFitsInsideThunarsTitleBarAndLeavesItsMenuUncovered)
{
    SKIP_UNLESS_XCB();
    setXfconf(
        QStringLiteral("/misc-full-path-in-window-title"), QStringLiteral("bool"), QStringLiteral("true"));
    const QString docs = home() + QStringLiteral("/Documents");
    openDocumentsWithTheBar(docs + QStringLiteral(" - Thunar"));
    ASSERT_FALSE(HasFatalFailure());
    const quint32 window = windowsOfPid(started.front()).value(0);
    ASSERT_NE(window, 0u);
    const quint32 barWindow = quint32(panel->winId());
    auto describe = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    // The title bar: from the frame's top to the top of Thunar's own window, its menu's first row.
    EXPECT_TRUE(waitUntil([&] {
        const QRect frame = frameOf(window), client = clientOf(window), bar = clientOf(barWindow);
        return !bar.isEmpty() && bar.top() >= frame.top() && bar.bottom() < client.top()
            && bar.left() >= frame.left() && bar.right() <= frame.right();
    })) << "the bar is at "
        << describe(clientOf(barWindow)) << ", Thunar's frame at " << describe(frameOf(window))
        << " and its window at " << describe(clientOf(window));
}

// Thunar as installed names only the folder in its title: a "Documents" outside home must not be
// shown as home's Documents. The bar shows the title alone and offers the set-up that puts the
// whole path in the title; once that has run, the bar follows with crumbs again.
TEST_F(ThunarTest, WithItsDefaultTitleTheBarShowsNoCrumbsOfAnotherFolder)
{
    SKIP_UNLESS_XCB();
    for (const char* property : { "/misc-full-path-in-window-title", "/misc-open-new-window-as-tab" }) {
        QProcess::execute(QStringLiteral("xfconf-query"), { "-c", "thunar", "-p", property, "-r" });
    }
    const QString elsewhere = root + QStringLiteral("/elsewhere/Documents");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    startThunar(elsewhere);
    ASSERT_TRUE(waitUntil([&] { return frontTitle() == QStringLiteral("Documents - Thunar"); }))
        << frontTitle().toStdString();
    FileManagerSetup setup(thunar.get(), sim.defaults());
    startAddressBar();
    bar->fullPathsOffered = [&] { return !setup.hasBackup() && !setup.busy(); };
    bool setUpDone = false;
    bar->runFullPathsSetUp = [&] { setup.apply([&](FileManagerSetup::Outcome) { setUpDone = true; }); };
    const QString offer = QStringLiteral("Show the full path");
    ASSERT_TRUE(waitUntil([&] {
        return panel && panel->isVisible() && crumbNames(panel) == QStringList { offer };
    })) << crumbNames(panel).join(QLatin1Char('|')).toStdString();
    // The folder question answered: still no folder to act on.
    ASSERT_TRUE(waitUntil([&] { return !bar->asking(); }));
    EXPECT_EQ(crumbNames(panel), QStringList { offer });
    EXPECT_FALSE(bar->folder().has_value()) << bar->folder()->toStdString();
    EXPECT_FALSE(panel->upButton()->isEnabled());

    // One click on the offer: Thunar's own setting for the whole path, with a backup to put back.
    QAbstractButton* button = crumbNamed(panel, offer);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return setUpDone; }));
    EXPECT_EQ(xfconf(QStringLiteral("/misc-full-path-in-window-title")), QStringLiteral("true"));
    EXPECT_TRUE(setup.hasBackup());
    std::optional<FileManagerSetup::Outcome> putBack;
    setup.putBack([&](FileManagerSetup::Outcome o) { putBack = o; });
    EXPECT_TRUE(waitUntil([&] { return putBack.has_value(); }));
}

TEST_F(ThunarTest, TheSetUpIsWrittenToThunarsSettingsAndPutBackExactly)
{
    // The user's own values before the set-up.
    setXfconf(QStringLiteral("/misc-folders-first"), QStringLiteral("bool"), QStringLiteral("false"));
    setXfconf(QStringLiteral("/default-view"), QStringLiteral("string"), QStringLiteral("ThunarIconView"));
    QProcess::execute(
        QStringLiteral("xfconf-query"), { "-c", "thunar", "-p", "/last-statusbar-visible", "-r" });

    const auto finished
        = [](FileManagerSetup& s, void (FileManagerSetup::*step)(FileManagerSetup::Finished)) {
              std::optional<FileManagerSetup::Outcome> outcome;
              (s.*step)([&](FileManagerSetup::Outcome o) { outcome = o; });
              waitUntil([&] { return outcome.has_value(); });
              return outcome;
          };
    FileManagerSetup setup(thunar.get(), sim.defaults());
    EXPECT_EQ(finished(setup, &FileManagerSetup::apply), FileManagerSetup::Outcome::done);
    EXPECT_EQ(xfconf(QStringLiteral("/misc-folders-first")), QStringLiteral("true"));
    EXPECT_EQ(xfconf(QStringLiteral("/default-view")), QStringLiteral("ThunarDetailsView"));
    EXPECT_EQ(xfconf(QStringLiteral("/last-statusbar-visible")), QStringLiteral("true"));
    EXPECT_EQ(xfconf(QStringLiteral("/last-location-bar")), QStringLiteral("ThunarLocationButtons"));
    EXPECT_EQ(xfconf(QStringLiteral("/misc-full-path-in-window-title")), QStringLiteral("true"));
    QString now;
    setup.current([&](const QString& text) { now = text; });
    EXPECT_TRUE(waitUntil([&] { return !now.isEmpty(); }));
    EXPECT_TRUE(now.startsWith(QStringLiteral("/misc-folders-first=1 "))) << now.toStdString();

    // The shell starts again in between: its settings keep the earlier values.
    FileManagerSetup later(thunar.get(), sim.defaults());
    ASSERT_TRUE(later.hasBackup());
    EXPECT_EQ(finished(later, &FileManagerSetup::putBack), FileManagerSetup::Outcome::done);
    EXPECT_EQ(xfconf(QStringLiteral("/misc-folders-first")), QStringLiteral("false"));
    EXPECT_EQ(xfconf(QStringLiteral("/default-view")), QStringLiteral("ThunarIconView"));
    EXPECT_EQ(xfconf(QStringLiteral("/last-statusbar-visible")), QStringLiteral("unset"));
    EXPECT_FALSE(later.hasBackup());
}

// Win+E in the Windows laptop layout (Super+E): the home folder in Thunar, its path handed over as
// data.
TEST_F(ThunarTest, WinEShowsTheHomeFolderInThunar)
{
    setXfconf(
        QStringLiteral("/misc-full-path-in-window-title"), QStringLiteral("bool"), QStringLiteral("true"));
    const QString docs = home() + QStringLiteral("/Documents");
    startThunar(docs);
    ASSERT_TRUE(waitUntil([&] { return frontTitle() == docs + QStringLiteral(" - Thunar"); }))
        << frontTitle().toStdString();

    Platform ports = sim.platform();
    backend->install(ports);
    ports.fileManager = thunar.get();
    setPlatform(&ports);
    Settings::setKeyLayout(2);
    KeyRemap::apply(&backend->modifierMapping());
    auto hooks = std::make_unique<WheelZoom>(ports.eventTap, sim.scheduler());
    const auto restore = qScopeGuard([&] {
        hooks.reset();
        ShortcutPack::targets() = {};
        KeyRemap::clear(&backend->modifierMapping());
        setPlatform(&sim.platform());
    });
    wireShortcuts(hooks->targets());
    hooks->install();
    ASSERT_TRUE(hooks->installed());

    xdotool({ "key", "super+e" });
    EXPECT_TRUE(waitUntil([&] {
        sim.scheduler().runPending();
        return frontTitle() == home() + QStringLiteral(" - Thunar");
    })) << frontTitle().toStdString();
}

// With the address bar on, Control+L in Thunar's file list moves the keyboard to the bar; once an
// xterm is in front the key is the xterm's again, and Thunar's once it is back in front.
TEST_F(ThunarTest, ControlLIsTheBarsOnlyWhileThunarIsInFront)
{
    SKIP_UNLESS_XCB();
    setXfconf(
        QStringLiteral("/misc-full-path-in-window-title"), QStringLiteral("bool"), QStringLiteral("true"));
    const QString docs = home() + QStringLiteral("/Documents");
    openDocumentsWithTheBar(docs + QStringLiteral(" - Thunar"));
    ASSERT_FALSE(HasFatalFailure());
    const quint32 thunarWindow = windowsOfPid(started.front()).value(0);
    ASSERT_NE(thunarWindow, 0u);

    Platform ports = sim.platform();
    backend->install(ports);
    ports.fileManager = thunar.get();
    ports.scheduler = &scheduler;
    setPlatform(&ports);
    Settings::setKeyLayout(2);
    KeyRemap::apply(&backend->modifierMapping());
    auto hooks = std::make_unique<WheelZoom>(ports.eventTap, scheduler);
    const auto restore = qScopeGuard([&] {
        hooks.reset();
        ShortcutPack::targets() = {};
        KeyRemap::clear(&backend->modifierMapping());
        setPlatform(&sim.platform());
    });
    wireShortcuts(hooks->targets());
    ShortcutPack::targets().addressBarFocus = [&] { bar->focus(); };
    ShortcutPack::targets().addressBarRefresh = [&] { bar->refresh(); };
    hooks->install();
    ASSERT_TRUE(hooks->installed());

    // The chords follow the front window once the shell has seen the change: each key is typed
    // after that, as a user's would be.
    auto takenForFileManager = [&](bool fileManager) {
        return waitUntil([&] { return hooks->takenFor() && hooks->takenFor()->fileManager == fileManager; });
    };
    ASSERT_TRUE(bringToFront(thunarWindow));
    ASSERT_TRUE(takenForFileManager(true));
    xdotool({ "key", "ctrl+l" });
    EXPECT_TRUE(waitUntil([&] { return bar->editing() && panel->field()->hasFocus(); }));
    bar->fieldEscape();
    ASSERT_TRUE(waitUntil([&] { return !bar->editing(); }));

    QTemporaryDir out;
    const QString typed = out.filePath(QStringLiteral("typed"));
    pid_t pid = 0;
    const quint32 xterm = startWindow(
        { "xterm", "-e", "sh", "-c", "stty raw -echo; exec cat -v > '" + typed.toStdString() + "'" }, &pid);
    ASSERT_NE(xterm, 0u);
    started << pid;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(typed); }));
    ASSERT_TRUE(bringToFront(xterm)) << xprop(xterm, QStringLiteral("WM_CLASS")).toStdString();
    ASSERT_TRUE(takenForFileManager(false));
    auto received = [&] {
        QFile f(typed);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    xdotool({ "key", "ctrl+l" });
    EXPECT_TRUE(waitUntil([&] { return received() == QStringLiteral("^L"); })) << received().toStdString();
    EXPECT_FALSE(bar->editing());

    ASSERT_TRUE(bringToFront(thunarWindow));
    ASSERT_TRUE(takenForFileManager(true));
    xdotool({ "key", "ctrl+l" });
    EXPECT_TRUE(waitUntil([&] { return bar->editing(); }));
    bar->fieldEscape();
    EXPECT_EQ(received(), QStringLiteral("^L"));
}

// Thunar as installed: the crumbs, a typed path, Up and a path of characters the keyboard lacks
// Thunar with the whole path in its title (as the set-up leaves it; with the folder's name alone the
// bar shows no crumbs): the crumbs, a typed path, Up and a path of characters the keyboard lacks
// change the folder of the front window; no other window opens.
TEST_F(ThunarTest, NavigationTakesTheFrontWindowElsewhere)
{
    SKIP_UNLESS_XCB();
    setXfconf(
        QStringLiteral("/misc-full-path-in-window-title"), QStringLiteral("bool"), QStringLiteral("true"));
    QProcess::execute(
        QStringLiteral("xfconf-query"), { "-c", "thunar", "-p", "/misc-open-new-window-as-tab", "-r" });
    const QString docs = home() + QStringLiteral("/Documents");
    // Characters of the shell's and of no key of the test desktop's layout, as a user may name one.
    const QString odd = home() + QStringLiteral("/Fotos & Ünterlagen $HOME 'x' ü→");
    ASSERT_TRUE(QDir().mkpath(odd));
    const auto removeOdd = qScopeGuard([&] { QDir(odd).removeRecursively(); });
    openDocumentsWithTheBar(docs + QStringLiteral(" - Thunar"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(thunarWindows(), 1);

    QAbstractButton* me = crumbNamed(panel, QStringLiteral("me"));
    ASSERT_TRUE(me);
    QTest::mouseClick(me, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == home() + QStringLiteral(" - Thunar"); }))
        << frontTitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return crumbNames(panel) == QStringList({ "me" }); }))
        << crumbNames(panel).join(QLatin1Char('|')).toStdString();

    bar->focus();
    ASSERT_TRUE(panel->field()->isVisible());
    panel->field()->selectAll();
    QTest::keyClicks(panel->field(), QStringLiteral("~/documents/work"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == docs + QStringLiteral("/Work - Thunar"); }))
        << frontTitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return bar->folder() == docs + QStringLiteral("/Work"); }))
        << bar->folder().value_or(QStringLiteral("<none>")).toStdString();

    bar->goTo(odd);
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == odd + QStringLiteral(" - Thunar"); }))
        << frontTitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return bar->folder() == odd; }))
        << bar->folder().value_or(QStringLiteral("<none>")).toStdString();

    bar->goUp();
    EXPECT_TRUE(waitUntil([&] { return bar->folder() == home(); }))
        << bar->folder().value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(frontTitle(), home() + QStringLiteral(" - Thunar"));
    EXPECT_EQ(thunarWindows(), 1);
}

// Without xdg-open on PATH, a folder opens in Thunar through its desktop entry and a file through
// the first other opener (a recording gio here, so that no application is started for it).
TEST_F(ThunarTest, WithoutXdgOpenFoldersOpenInThunarAndFilesThroughGio)
{
    SKIP_UNLESS_XCB();
    for (const char* property : { "/misc-full-path-in-window-title", "/misc-open-new-window-as-tab" }) {
        QProcess::execute(QStringLiteral("xfconf-query"), { "-c", "thunar", "-p", property, "-r" });
    }
    QTemporaryDir bin;
    ASSERT_TRUE(QFile::link(
        QStandardPaths::findExecutable(QStringLiteral("thunar")), bin.filePath(QStringLiteral("thunar"))));
    QFile gio(bin.filePath(QStringLiteral("gio")));
    ASSERT_TRUE(gio.open(QIODevice::WriteOnly));
    gio.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.out\"\n");
    gio.close();
    gio.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restore = qScopeGuard([&] { qputenv("PATH", savedPath); });
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());

    LinuxFileActions files(QDBusConnection::connectToBus(address, busName));
    files.setFileManager([] { return XdgUtilityApps().counterpart(UtilityApp::fileManager); });
    const QString downloads = home() + QStringLiteral("/Downloads");
    ASSERT_TRUE(files.open(downloads));
    EXPECT_TRUE(waitUntil([&] { return frontTitle() == QStringLiteral("Downloads - Thunar"); }, 20000))
        << frontTitle().toStdString();

    const QString note = home() + QStringLiteral("/note.txt");
    QFile(note).open(QIODevice::WriteOnly);
    ASSERT_TRUE(files.open(note));
    QFile out(bin.filePath(QStringLiteral("gio.out")));
    ASSERT_TRUE(waitUntil([&] { return out.exists(); }));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(out.readAll()), QStringLiteral("open\n") + note + QStringLiteral("\n"));
}

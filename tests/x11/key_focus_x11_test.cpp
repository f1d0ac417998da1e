// The shell's windows and menus that a key opens take the keyboard from the window behind them, on
// the X11 test desktop with a real xterm in front.
#include "main/app/shortcut_wiring.h"
#include "main/bar/clipboard/clip_history.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/key_remap.h"
#include "main/input/plain_paste.h"
#include "main/input/shortcut_pack.h"
#include "main/input/wheel_zoom.h"
#include "main/start/run_dialog.h"
#include "main/start/start_controller.h"
#include "main/start/task_manager.h"
#include "platform/linux/linux_file_actions.h"
#include "platform/linux/linux_process_lister.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "x11_support.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QWindow>

#include <csignal>
#include <utility>

namespace {

struct X11KeyFocus : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;
    Platform ports;
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<WheelZoom> hooks;
    LinuxFileActions files;
    std::unique_ptr<RunDialog> run;
    std::unique_ptr<ClipHistory> history;
    std::unique_ptr<StartController> start;
    LinuxProcessLister lister;
    std::unique_ptr<TaskManager> taskManager;
    int desktopToggles = 0;
    QTemporaryDir dir;
    QList<pid_t> clients;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        backend = openBackend();
        ASSERT_TRUE(backend);
        ports = sim.platform();
        backend->install(ports);
        ASSERT_TRUE(ports.eventTap);
        clipboard = std::make_unique<QtClipboard>();
        ports.clipboard = clipboard.get();
        ports.scheduler = &sim.scheduler();
        ports.fileActions = &files;
        setPlatform(&ports);
    }
    // The shell's keys as the application wires them, in the layout the settings hold now.
    void startHooks()
    {
        KeyRemap::apply(&backend->modifierMapping());
        run = std::make_unique<RunDialog>(RunDialog::Ports { &backend->appCatalogue(), &files, nullptr,
                                              &sim.defaults(), &backend->screens() },
            RunDialog::Shell { .beep = [] {} });
        history = std::make_unique<ClipHistory>(*clipboard, sim.scheduler());
        start = std::make_unique<StartController>();
        taskManager = std::make_unique<TaskManager>(
            TaskManager::Ports { &backend->workspace(), &lister, &sim.scheduler(), nullptr });
        hooks = std::make_unique<WheelZoom>(ports.eventTap, sim.scheduler());
        InputTargets& t = hooks->targets();
        wireShortcuts(t);
        // As the application wires them, on this test's own instances.
        t.clipboardMenu = [this] { history->showMenuAtPointer(); };
        t.toggleStart = [this] { start->toggle(); };
        t.toggleDesktop = [this] { ++desktopToggles; };
        ShortcutPack::targets().runDialog = [this] { run->toggle(); };
        ShortcutPack::targets().taskManager = [this] { taskManager->show(); };
        hooks->install();
        ASSERT_TRUE(hooks->installed());
    }
    void TearDown() override
    {
        hooks.reset();
        run.reset();
        if (taskManager && taskManager->window()) {
            taskManager->window()->close();
        }
        taskManager.reset();
        start.reset();
        history.reset();
        ShortcutPack::targets() = {};
        PlainPaste::reset();
        if (backend) {
            KeyRemap::clear(&backend->modifierMapping());
        }
        for (pid_t pid : clients) {
            rig().endClient(pid);
        }
        if (hasPlatform() && &platform() == &ports) {
            setPlatform(nullptr);
        }
    }
    bool waitFor(const std::function<bool()>& cond, int ms = 10000)
    {
        return waitUntil(
            [&] {
                sim.scheduler().runPending();
                return cond();
            },
            ms);
    }
    // An xterm in front whose typed lines go into a file.
    quint32 catIntoFile(const QString& path)
    {
        pid_t pid = 0;
        const quint32 xterm
            = startWindow({ "xterm", "-e", "sh", "-c", "cat > '" + path.toStdString() + "'" }, &pid);
        if (xterm) {
            clients << pid;
        }
        return xterm && bringToFront(xterm) ? xterm : 0;
    }
    static quint32 windowTitled(const QString& title)
    {
        for (quint32 w : clientList()) {
            if (xprop(w, QStringLiteral("WM_NAME")).contains(QLatin1Char('"') + title + QLatin1Char('"'))) {
                return w;
            }
        }
        return 0;
    }
    // Held down as a person holds a chord: the key comes up only once what it opened shows.
    void chord(const QStringList& modifiers, const QString& key, const std::function<bool()>& shown)
    {
        QStringList down, up;
        for (const QString& m : modifiers) {
            down << QStringLiteral("keydown") << m;
            up.prepend(m);
            up.prepend(QStringLiteral("keyup"));
        }
        xdotool(down + QStringList { QStringLiteral("keydown"), key });
        EXPECT_TRUE(waitFor(shown)) << "nothing opened on " << qPrintable(key);
        xdotool(QStringList { QStringLiteral("keyup"), key } + up);
    }
    static QList<QMenu*> menusShown()
    {
        QList<QMenu*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) {
                out << m;
            }
        }
        return out;
    }
};

// The Run key held down as a person holds it, then a command typed and Return: the dialog runs it
// and the xterm behind, with `cat` writing its lines to a file, receives nothing. On a fresh
// settings domain (Super+R), in the Mac standard layout (Ctrl+Alt+R) and after the settings
// changed under the hooks (as a restore does).
TEST_F(X11KeyFocus, TheRunKeyGivesTheDialogTheTypedCommandAndTheXtermBehindNothing)
{
    struct Case {
        const char* name;
        std::optional<int> stored;
        bool settingsChanged;
        QStringList modifiers;
    } cases[] = {
        { "a fresh settings domain", std::nullopt, false, { "super" } },
        { "the Mac standard layout", 0, false, { "ctrl", "alt" } },
        { "after the settings changed", 0, true, { "ctrl", "alt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            Settings::setKeyLayout(*c.stored);
        }
        startHooks();
        if (c.settingsChanged) {
            NotificationCenter::shared().post(Settings::changed);
            waitFor([] { return false; }, 300);
        }
        const QString file = dir.filePath(QStringLiteral("typed"));
        QFile::remove(file);
        ASSERT_NE(catIntoFile(file), 0u);
        chord(c.modifiers, QStringLiteral("r"), [&] { return run->panel()->isVisible(); });
        xdotool({ "type", "--delay", "20", "xterm -title runok" });
        xdotool({ "key", "Return" });
        EXPECT_TRUE(waitFor([&] { return windowTitled(QStringLiteral("runok")) != 0; }))
            << "the field holds: " << run->field()->text().toStdString();
        EXPECT_FALSE(run->panel()->isVisible());
        settle(300);
        QFile typed(file);
        EXPECT_TRUE(typed.open(QIODevice::ReadOnly)) << "cat never started";
        EXPECT_EQ(typed.readAll(), QByteArray()) << "the xterm behind got the keys";
        if (const quint32 w = windowTitled(QStringLiteral("runok"))) {
            ::kill(pid_t(xprop(w, QStringLiteral("_NET_WM_PID")).toLongLong()), SIGTERM);
        }
        ASSERT_TRUE(waitUntil([] { return windowTitled(QStringLiteral("runok")) == 0; }));
        for (pid_t pid : std::exchange(clients, {})) {
            rig().endClient(pid);
        }
        hooks.reset();
        run.reset();
    }
}

// Super+V over an xterm on a fresh settings domain: the clipboard history opens with the keyboard,
// a second press leaves the one menu, Escape closes it; opened again, a click outside closes it.
TEST_F(X11KeyFocus, TheClipboardHistoryKeyOpensOneMenuThatEscapeAndAClickOutsideClose)
{
    startHooks();
    const quint32 xterm = catIntoFile(dir.filePath(QStringLiteral("typed")));
    ASSERT_NE(xterm, 0u);
    chord({ "super" }, QStringLiteral("v"), [] { return menusShown().size() == 1; });
    xdotool({ "key", "super+v" });
    waitFor([] { return menusShown().size() > 1; }, 1000);
    EXPECT_EQ(menusShown().size(), 1);
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitFor([] { return menusShown().isEmpty(); })) << "Escape left the menu open";

    chord({ "super" }, QStringLiteral("v"), [] { return menusShown().size() == 1; });
    const QRect away = clientOf(xterm);
    xdotool({ "mousemove", QString::number(away.right() - 10), QString::number(away.bottom() - 10), "click",
        "1" });
    EXPECT_TRUE(waitFor([] { return menusShown().isEmpty(); })) << "a click outside left the menu open";
}

// Ctrl+Shift+Esc opens the Task Manager in front of the xterm, with the keyboard; Alt+F4 closes it
// as it closes any window, and the xterm stays.
TEST_F(X11KeyFocus, AltF4ClosesTheTaskManagerThatItsKeyOpened)
{
    startHooks();
    const quint32 xterm = catIntoFile(dir.filePath(QStringLiteral("typed")));
    ASSERT_NE(xterm, 0u);
    xdotool({ "key", "ctrl+shift+Escape" });
    ASSERT_TRUE(waitFor([&] { return taskManager->window() && taskManager->window()->isVisible(); }));
    const quint32 window = quint32(taskManager->window()->winId());
    EXPECT_TRUE(waitFor([&] { return activeWindow() == window; }))
        << "the Task Manager did not take the keyboard";
    xdotool({ "key", "alt+F4" });
    EXPECT_TRUE(waitFor([&] { return !taskManager->window()->isVisible(); }));
    EXPECT_TRUE(clientList().contains(xterm));
}

// On a fresh settings domain Super tapped alone opens Start, whose search field takes what is typed;
// Alt+D is the xterm's (nothing is minimised), Super+D shows the desktop.
TEST_F(X11KeyFocus, OnAFreshSettingsDomainSuperOpensStartAndAltDStaysTheApplications)
{
    startHooks();
    const quint32 xterm = catIntoFile(dir.filePath(QStringLiteral("typed")));
    ASSERT_NE(xterm, 0u);
    xdotool({ "key", "super" });
    ASSERT_TRUE(waitFor([&] { return start->panel()->isVisible(); })) << "Super opened no Start";
    xdotool({ "type", "--delay", "20", "xte" });
    EXPECT_TRUE(waitFor([&] { return start->search()->text() == QStringLiteral("xte"); }))
        << start->search()->text().toStdString();
    // The first Escape empties the field, the second closes.
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(waitFor([&] { return start->search()->text().isEmpty(); }));
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitFor([&] { return !start->panel()->isVisible(); }));

    ASSERT_TRUE(bringToFront(xterm));
    xdotool({ "key", "alt+d" });
    waitFor([&] { return desktopToggles > 0; }, 1000);
    EXPECT_EQ(desktopToggles, 0);
    EXPECT_FALSE(isMinimised(xterm));
    xdotool({ "key", "super+d" });
    EXPECT_TRUE(waitFor([&] { return desktopToggles == 1; }));
}

} // namespace

// The shell's windows and menus that a key opens take the keyboard from the window behind them, on
// the X11 test desktop with a real xterm in front.
#include "main/app/shortcut_wiring.h"
#include "main/bar/clipboard/clip_history.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/key_remap.h"
#include "main/input/plain_paste.h"
#include "main/input/shortcut_pack.h"
#include "main/input/wheel_zoom.h"
#include "main/start/run_dialog.h"
#include "platform/linux/linux_file_actions.h"
#include "platform/linux/qt_pasteboard.h"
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

namespace {

struct X11KeyFocus : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;
    Platform ports;
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<WheelZoom> hooks;
    LinuxFileActions files;
    std::unique_ptr<RunDialog> run;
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
        pasteboard = std::make_unique<QtPasteboard>();
        ports.pasteboard = pasteboard.get();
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
        hooks = std::make_unique<WheelZoom>(ports.eventTap, sim.scheduler());
        wireShortcuts(hooks->targets());
        ShortcutPack::targets().runDialog = [this] { run->toggle(); };
        hooks->install();
        ASSERT_TRUE(hooks->installed());
    }
    void TearDown() override
    {
        hooks.reset();
        run.reset();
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
};

TEST_F(X11KeyFocus, theRunKeyHeldLikeAPersonGivesTheDialogTheTypedCommand)
{
    struct Case {
        const char* name;
        std::optional<int> stored;
        QStringList modifiers;
    } cases[] = {
        { "the Mac standard layout", 0, { "ctrl", "alt" } },
        { "the Windows layout", 2, { "super" } },
        { "a fresh settings domain", std::nullopt, { "super" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            Settings::setKeyLayout(*c.stored);
        }
        startHooks();
        const QString file = dir.filePath(QStringLiteral("typed"));
        const quint32 xterm = catIntoFile(file);
        ASSERT_NE(xterm, 0u);
        QStringList down, up;
        for (const QString& m : c.modifiers) {
            down << QStringLiteral("keydown") << m;
            up.prepend(m);
            up.prepend(QStringLiteral("keyup"));
        }
        xdotool(down + QStringList { "keydown", "r" });
        ASSERT_TRUE(waitFor([&] { return run->panel()->isVisible(); }));
        settle(200);
        xdotool(QStringList { "keyup", "r" } + up);
        xdotool({ "type", "--delay", "30", "xterm -title runok" });
        xdotool({ "key", "Return" });
        EXPECT_TRUE(waitFor([&] { return windowTitled(QStringLiteral("runok")) != 0; }))
            << "field: " << run->field()->text().toStdString();
        settle(300);
        QFile typed(file);
        EXPECT_TRUE(!typed.exists() || typed.size() == 0) << "the xterm behind got the keys";
        if (const quint32 w = windowTitled(QStringLiteral("runok"))) {
            ::kill(pid_t(xprop(w, QStringLiteral("_NET_WM_PID")).toLongLong()), SIGTERM);
        }
        ASSERT_TRUE(waitUntil([] { return windowTitled(QStringLiteral("runok")) == 0; }));
        run->close();
        hooks.reset();
        run.reset();
    }
}

} // namespace

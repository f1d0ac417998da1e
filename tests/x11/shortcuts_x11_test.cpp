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
#include "platform/linux/qt_clipboard.h"
#include "platform/port/keys.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_clipboard_reader.h"
#include "platform/x11/x11_platform.h"
#include "tests/ui_watchdog.h"
#include "x11_support.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// The shell's table on the test desktop in the Windows laptop layout (Super is the Win key, Control
// the Windows Ctrl): the X11 backend's input, windows and clipboard, the simulated desktop's
// settings and clock.
struct X11Shortcuts : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;
    Platform ports;
    std::unique_ptr<QtClipboard> clipboard;
    std::unique_ptr<WheelZoom> hooks;
    QStringList actions;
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
        setPlatform(&ports);
        Settings::setKeyLayout(2);
        KeyRemap::apply(&backend->modifierMapping());
        hooks = std::make_unique<WheelZoom>(ports.eventTap, sim.scheduler());
        wireShortcuts(hooks->targets());
        ShortcutPack::targets().runDialog = [this] { actions << QStringLiteral("run"); };
        hooks->install();
        ASSERT_TRUE(hooks->installed());
    }
    void TearDown() override
    {
        hooks.reset();
        ShortcutPack::targets() = {};
        PlainPaste::reset();
        if (backend) {
            KeyRemap::clear(&backend->modifierMapping());
        }
        if (clipboard) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        }
        for (pid_t pid : clients) {
            rig().endClient(pid);
        }
        if (hasPlatform() && &platform() == &ports) {
            setPlatform(nullptr);
        }
    }
    // Queued work runs as the main queue would.
    bool waitFor(const std::function<bool()>& cond, int ms = 10000)
    {
        return waitUntil(
            [&] {
                sim.scheduler().runPending();
                return cond();
            },
            ms);
    }
    // A terminal in front whose program writes every byte it receives, control characters made
    // visible, to `typed`.
    QTemporaryDir dir;
    QString typed() const { return dir.filePath(QStringLiteral("typed")); }
    QString received() const
    {
        QFile f(typed());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    quint32 catInTerminal(std::vector<std::string> terminal)
    {
        const std::string script = "stty raw -echo; exec cat -v > '" + typed().toStdString() + "'";
        for (const char* arg : { "-e", "sh", "-c" }) {
            terminal.push_back(arg);
        }
        terminal.push_back(script);
        pid_t pid = 0;
        const quint32 window = startWindow(terminal, &pid);
        if (window) {
            clients << pid;
        }
        // Raw mode is set once the shell in it has run.
        return window && waitUntil([&] { return QFile::exists(typed()); }) && bringToFront(window) ? window
                                                                                                   : 0;
    }
    // The MIME types the clipboard offers now, as a peer would see them.
    QStringList offeredTypes()
    {
        const auto read = readClipboard(*clipboard);
        QStringList types;
        for (const QString& t : read ? read->types : QStringList()) {
            if (t.contains(u'/')) {
                types << t;
            }
        }
        return types;
    }
};

// With the address bar on, its keys are the shell's only while the file manager is in front: with
// an xterm there, Control+L and F5 reach the program in both layouts, and the bar is not asked.
TEST_F(X11Shortcuts, TheAddressBarKeysReachAnXtermInFront)
{
    QStringList bar;
    ShortcutPack::targets().addressBarFocus = [&] { bar << QStringLiteral("focus"); };
    ShortcutPack::targets().addressBarRefresh = [&] { bar << QStringLiteral("refresh"); };
    Settings::setAddressBar(true);
    ASSERT_NE(catInTerminal({ "xterm" }), 0u);
    QString expected;
    for (const int layout : { 2, 0 }) {
        Settings::setKeyLayout(layout);
        KeyRemap::apply(&backend->modifierMapping());
        // As the settings window tells of its changes.
        NotificationCenter::shared().post(Settings::changed);
        xdotool({ "key", "ctrl+l", "F5" });
        expected += QStringLiteral("^L^[[15~");
        EXPECT_TRUE(waitFor([&] { return received() == expected; }))
            << "layout " << layout << ": " << received().toStdString();
    }
    EXPECT_EQ(bar, QStringList());
}

TEST_F(X11Shortcuts, WinROpensTheRunDialogOnceHoweverLongItIsHeld)
{
    RunDialog dialog({ &backend->appCatalogue(), nullptr, nullptr, &sim.defaults(), &backend->screens() },
        { .beep = [] {} });
    // While the key is held the action is only counted: a dialog that opens takes the keyboard,
    // and the held key's repeats with it.
    bool holding = true;
    ShortcutPack::targets().runDialog = [&] {
        actions << QStringLiteral("run");
        if (!holding) {
            dialog.toggle();
        }
    };
    pid_t pid = 0;
    const quint32 xterm = startWindow({ "xterm" }, &pid);
    ASSERT_NE(xterm, 0u);
    clients << pid;
    ASSERT_TRUE(bringToFront(xterm));
    QList<InputEvent> presses;
    ports.eventTap->install([&](const InputEvent& e) {
        if (e.type == InputType::KeyDown && e.keyCode == Key::r) {
            presses << e;
        }
        return hooks->callback(e);
    });
    // Held past the keyboard's repeat delay: the server repeats the key.
    xdotool({ "keydown", "super", "keydown", "r" });
    EXPECT_TRUE(waitFor([&] { return presses.size() >= 3; }));
    xdotool({ "keyup", "r", "keyup", "super" });
    settle(300);
    sim.scheduler().runPending();
    EXPECT_EQ(actions, QStringList { QStringLiteral("run") });
    ASSERT_GE(presses.size(), 3);
    EXPECT_FALSE(presses[0].autorepeat);
    EXPECT_TRUE(presses[1].autorepeat && presses.last().autorepeat);
    EXPECT_EQ(presses[0].flags & KeyFlag::modifiers, KeyFlag::control);
    // Pressed anew, it acts again: the dialog opens, on screen (the X server exposed its window).
    holding = false;
    xdotool({ "key", "super+r" });
    EXPECT_TRUE(waitFor([&] { return actions.size() == 2; })) << actions.join(u' ').toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return dialog.panel()->isVisible() && dialog.panel()->windowHandle()
            && dialog.panel()->windowHandle()->isExposed();
    }));
    // And again: it closes.
    xdotool({ "key", "super+r" });
    EXPECT_TRUE(waitFor([&] { return actions.size() == 3; })) << actions.join(u' ').toStdString();
    EXPECT_TRUE(waitFor([&] { return !dialog.panel()->isVisible(); }));
}

TEST_F(X11Shortcuts, AltF4ClosesTheActiveXterm)
{
    pid_t pid = 0;
    const quint32 xterm = startWindow({ "xterm" }, &pid);
    ASSERT_NE(xterm, 0u);
    clients << pid;
    pid_t otherPid = 0;
    const quint32 other = startWindow({ "xterm", "-T", "other" }, &otherPid);
    ASSERT_NE(other, 0u);
    clients << otherPid;
    ASSERT_TRUE(bringToFront(xterm));
    xdotool({ "key", "alt+F4" });
    EXPECT_TRUE(waitFor([&] { return !clientList().contains(xterm); }));
    EXPECT_TRUE(clientList().contains(other));
}

TEST_F(X11Shortcuts, PlainPastePastesTheTextAndTheRichClipboardComesBack)
{
    QLineEdit target;
    target.setWindowTitle(QStringLiteral("paste target"));
    target.resize(300, 40);
    target.show();
    ASSERT_TRUE(waitUntil([&] { return target.windowHandle() && target.winId(); }));
    ASSERT_TRUE(bringToFront(quint32(target.winId())));
    ASSERT_TRUE(waitUntil([&] { return target.hasFocus(); }));

    const int before = clipboard->changeCount();
    clients << rig().startClient({ CLIP_OWNER, "bold words", "text/html", "<b>bold</b> words" });
    auto offered = [&] {
        const auto read = readClipboard(*clipboard);
        return read ? read->types : QStringList();
    };
    ASSERT_TRUE(waitUntil([&] {
        return clipboard->changeCount() != before && offered().contains(QStringLiteral("text/html"));
    }));
    const QStringList offeredBefore = offeredTypes();
    ClipHistory history(*clipboard, sim.scheduler());

    // Ctrl+Shift+V on a Windows keyboard.
    xdotool({ "key", "ctrl+shift+v" });
    EXPECT_TRUE(waitFor([&] { return target.text() == QStringLiteral("bold words"); }))
        << target.text().toStdString();
    // The plain copy is marked: the history keeps nothing of it.
    const QStringList plain = offered();
    EXPECT_TRUE(plain.contains(PlainPaste::transientType));
    EXPECT_FALSE(plain.contains(QStringLiteral("text/html")));
    history.poll();
    // The history's read answers later: give it the time it would take to record.
    waitFor([&] { return !history.entries().isEmpty(); }, 500);
    EXPECT_TRUE(history.entries().isEmpty());

    sim.scheduler().advance(PlainPaste::restoreDelay + 0.01);
    // What a peer pastes now: the earlier formats again.
    auto peerPastes = [](const char* type) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", type });
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return xclip.readAllStandardOutput();
    };
    EXPECT_EQ(peerPastes("text/html"), QByteArray("<b>bold</b> words"));
    EXPECT_EQ(peerPastes("UTF8_STRING"), QByteArray("bold words"));
    // Every type as it was offered, the text's own among them.
    ASSERT_TRUE(offeredBefore.contains(QStringLiteral("text/plain;charset=utf-8")));
    const QStringList offeredAfter = offeredTypes();
    for (const QString& type : offeredBefore) {
        EXPECT_TRUE(offeredAfter.contains(type)) << type.toStdString();
    }
    EXPECT_EQ(peerPastes("text/plain;charset=utf-8"), QByteArray("bold words"));
    history.poll();
    ASSERT_TRUE(waitFor([&] { return history.entries().size() == 1; })) << history.entries().size();
    EXPECT_EQ(history.entries().first().text, QStringLiteral("bold words"));
}

// A hung program owns the clipboard: the plain paste gives up on it without holding up the shell and
// leaves its clipboard alone; with an owner that answers, the same keys paste plain text.
TEST_F(X11Shortcuts, PlainPasteFromAHungOwnerFreezesNothingAndLeavesTheClipboardAlone)
{
    ASSERT_NE(catInTerminal({ "xterm" }), 0u);
    const int before = clipboard->changeCount();
    clients << rig().startClient({ CLIP_OWNER, "--never", "stuck words" });
    ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() != before; }));
    const int owned = clipboard->changeCount();
    {
        UiWatchdog dog;
        {
            UiWatchdog::Allow allow(dog); // the keys' own tool
            xdotool({ "key", "ctrl+shift+v" });
        }
        // Past the reader's bound: the paste has given up on the owner by then.
        waitFor([] { return false; }, X11ClipboardReader::answerMs + 1000);
    }
    EXPECT_EQ(clipboard->changeCount(), owned) << "the shell wrote the clipboard";

    clients << rig().startClient({ CLIP_OWNER, "answered words", "text/html", "<b>answered</b> words" });
    ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() != owned; }));
    const int answering = clipboard->changeCount();
    xdotool({ "key", "ctrl+shift+v" });
    EXPECT_TRUE(waitFor([&] { return received() == QStringLiteral("answered words"); }))
        << received().toStdString();
    EXPECT_EQ(clipboard->changeCount(), answering);
}

// xterm pastes the primary selection on Shift+Insert and has no key for the clipboard: the plain
// text is pasted through the primary selection, and the clipboard keeps every type it offered.
TEST_F(X11Shortcuts, PlainPasteIntoAnXtermPastesTheTextAndLeavesTheClipboardAsItWas)
{
    ASSERT_NE(catInTerminal({ "xterm" }), 0u);
    const int before = clipboard->changeCount();
    clients << rig().startClient({ CLIP_OWNER, "plain words", "text/html", "<b>plain</b> words" });
    ASSERT_TRUE(waitUntil([&] {
        return clipboard->changeCount() != before && offeredTypes().contains(QStringLiteral("text/html"));
    }));
    const QStringList offered = offeredTypes();
    ASSERT_TRUE(offered.contains(QStringLiteral("text/plain;charset=utf-8")));
    const int owned = clipboard->changeCount();

    xdotool({ "key", "ctrl+shift+v" });
    EXPECT_TRUE(waitFor([&] { return received() == QStringLiteral("plain words"); }))
        << received().toStdString();
    sim.scheduler().advance(PlainPaste::restoreDelay + 0.01);
    settle(200);
    EXPECT_EQ(clipboard->changeCount(), owned);
    EXPECT_EQ(offeredTypes(), offered);
}

// A terminal whose desktop entry says it is one pastes on Control+Shift+V itself: in the Windows
// layout the shell leaves that chord to it, and plain paste does not run.
struct X11ShortcutsBesideATerminal : X11Shortcuts {
    QTemporaryDir data;
    std::optional<QByteArray> savedDataHome;

    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
            savedDataHome = qgetenv("XDG_DATA_HOME");
        }
        QDir().mkpath(data.filePath(QStringLiteral("applications")));
        QFile entry(data.filePath(QStringLiteral("applications/malvory-test-term.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test Terminal\nExec=xterm -class TestTerm\n"
                    "StartupWMClass=TestTerm\nCategories=System;TerminalEmulator;\n");
        entry.close();
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        X11Shortcuts::SetUp();
    }
    void TearDown() override
    {
        X11Shortcuts::TearDown();
        if (savedDataHome) {
            qputenv("XDG_DATA_HOME", *savedDataHome);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }
};

TEST_F(X11ShortcutsBesideATerminal, ControlShiftVReachesTheTerminal)
{
    const quint32 terminal = catInTerminal({ "xterm", "-class", "TestTerm" });
    ASSERT_NE(terminal, 0u);
    const int before = clipboard->changeCount();
    clients << rig().startClient({ CLIP_OWNER, "copied words", "text/html", "<b>copied</b> words" });
    ASSERT_TRUE(waitUntil([&] { return clipboard->changeCount() != before; }));
    const int owned = clipboard->changeCount();
    ASSERT_TRUE(waitUntil([&] {
        const AppRef front = backend->workspace().frontmostApplication();
        return front && front->pasteKeys() == PasteKeys::controlShiftV;
    }));

    xdotool({ "key", "ctrl+shift+v" });
    // The terminal got the chord (this one sends it on as Control+V).
    EXPECT_TRUE(waitFor([&] { return received() == QStringLiteral("^V"); })) << received().toStdString();
    sim.scheduler().advance(PlainPaste::restoreDelay + 0.01);
    settle(200);
    EXPECT_EQ(clipboard->changeCount(), owned) << "the shell wrote the clipboard";
}

} // namespace

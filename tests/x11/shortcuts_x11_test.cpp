#include "main/app/shortcut_wiring.h"
#include "main/bar/clipboard/clip_history.h"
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
#include <QLineEdit>
#include <QProcess>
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
};

TEST_F(X11Shortcuts, WinROpensTheRunDialogOnceHoweverLongItIsHeld)
{
    RunDialog dialog({ &backend->appCatalogue(), nullptr, nullptr, &sim.defaults(), &backend->screens() },
        { .beep = [] {} });
    ShortcutPack::targets().runDialog = [&] {
        actions << QStringLiteral("run");
        dialog.toggle();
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
    // On screen: the X server exposed its window.
    EXPECT_TRUE(waitUntil([&] {
        return dialog.panel()->isVisible() && dialog.panel()->windowHandle()
            && dialog.panel()->windowHandle()->isExposed();
    }));
    ASSERT_GE(presses.size(), 3);
    EXPECT_FALSE(presses[0].autorepeat);
    EXPECT_TRUE(presses[1].autorepeat && presses.last().autorepeat);
    EXPECT_EQ(presses[0].flags & KeyFlag::modifiers, KeyFlag::control);
    // Pressed anew, it acts again.
    xdotool({ "key", "super+r" });
    EXPECT_TRUE(waitFor([&] { return actions.size() == 2; })) << actions.join(u' ').toStdString();
    EXPECT_FALSE(dialog.panel()->isVisible());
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
    history.poll();
    ASSERT_TRUE(waitFor([&] { return history.entries().size() == 1; })) << history.entries().size();
    EXPECT_EQ(history.entries().first().text, QStringLiteral("bold words"));
}

// A hung program owns the clipboard: the plain paste gives up on it without holding up the shell and
// leaves its clipboard alone; with an owner that answers, the same keys paste plain text.
TEST_F(X11Shortcuts, PlainPasteFromAHungOwnerFreezesNothingAndLeavesTheClipboardAlone)
{
    pid_t pid = 0;
    const quint32 xterm = startWindow({ "xterm" }, &pid);
    ASSERT_NE(xterm, 0u);
    clients << pid;
    ASSERT_TRUE(bringToFront(xterm));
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
    ASSERT_TRUE(waitFor([&] { return clipboard->changeCount() != answering; }));
    const auto read = readClipboard(*clipboard);
    ASSERT_TRUE(read && read->answered);
    EXPECT_TRUE(read->types.contains(PlainPaste::transientType));
}

} // namespace

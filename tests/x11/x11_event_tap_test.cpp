#include "x11_support.h"

#include "../input/key_script.h"
#include "main/input/key_remap.h"
#include "platform/port/event_tap.h"
#include "platform/x11/x11_modifier_mapping.h"
#include "platform/x11/x11_platform.h"
#include "tests/ui_watchdog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// An xterm whose shell writes what it is typed into a file, line by line.
struct TypingXterm {
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/typed.txt");
    pid_t pid = 0;
    quint32 window = 0;

    TypingXterm()
    {
        window = startWindow({ "xterm", "-e", "sh", "-c", ("cat > '" + file + "'").toStdString() }, &pid);
        if (window) {
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window) });
        }
    }
    ~TypingXterm()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // Gone from the desktop before the next test counts its windows.
            waitUntil([&] { return !clientList().contains(window); });
        }
    }
    QString typed() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// The tap of the running program on the test desktop, with the hooks over it and every target
// recording (the simulated desktop stands in for what is not input).
class X11EventTapTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!rig().running()) {
            GTEST_SKIP() << "no X11 test desktop: " << rigProblem();
        }
        sim.install();
        backend = openBackend();
        ASSERT_TRUE(backend);
        tap = backend->eventTap();
        ASSERT_NE(tap, nullptr) << "the test desktop has XInput 2.2 and XTEST";
        hooks = std::make_unique<WheelZoom>(tap, sim.scheduler());
        InputTargets& t = hooks->targets();
        t.switcher = &switcherKeys;
        t.toggleStart = [this] { actions << QStringLiteral("start"); };
        t.toggleDesktop = [this] { actions << QStringLiteral("desktop"); };
    }
    void TearDown() override
    {
        hooks.reset();
        if (tap) {
            EXPECT_FALSE(tap->keyboardTaken());
            EXPECT_FALSE(tap->installed());
        }
    }
    // Queued work of the hooks runs as the main queue would.
    bool waitFor(const std::function<bool()>& cond)
    {
        return waitUntil([&] {
            sim.scheduler().runPending();
            return cond();
        });
    }

    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;
    EventTap* tap = nullptr;
    std::unique_ptr<WheelZoom> hooks;
    RecordingSwitcher switcher;
    SwitcherKeys switcherKeys { switcher };
    QStringList actions;
};

TEST_F(X11EventTapTest, KeysTypedIntoAnXtermArriveUnchanged)
{
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    QList<InputEvent> seen;
    hooks->install();
    ASSERT_TRUE(tap->installed());
    // Observed as well as passed: wrap the filter to see what the hooks got.
    tap->install([&](const InputEvent& e) {
        seen << e;
        return hooks->callback(e);
    });
    xdotool({ QStringLiteral("type"), QStringLiteral("Hello, Tab d1") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    // Control+H is the terminal's erase key, or reaches cat as the character it types.
    EXPECT_TRUE(waitUntil([&] {
        return xterm.typed() == QStringLiteral("Hello, Tab d1\n")
            || xterm.typed() == QStringLiteral("Hello, Tab d1x\b\n");
    })) << xterm.typed().toStdString();
    // The hooks saw the keys in the logic's terms: H as Shift+h (key code 4), d as 2.
    ASSERT_FALSE(seen.isEmpty());
    bool sawShiftH = false, sawD = false;
    for (const InputEvent& e : seen) {
        sawShiftH
            = sawShiftH || (e.type == InputType::KeyDown && e.keyCode == 4 && (e.flags & KeyFlag::shift));
        sawD
            = sawD || (e.type == InputType::KeyDown && e.keyCode == 2 && e.characters == QStringLiteral("d"));
    }
    EXPECT_TRUE(sawShiftH);
    EXPECT_TRUE(sawD);
    EXPECT_TRUE(switcher.calls.isEmpty());
}

TEST_F(X11EventTapTest, AltTabIsTheShellsAndTheKeyboardWhileOpen)
{
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    hooks->install();
    xdotool({ QStringLiteral("keydown"), QStringLiteral("alt") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Tab") });
    EXPECT_TRUE(waitFor([&] { return switcher.calls == QStringList { "step(0,0,0)" }; }));
    // Open: every key is the switcher's.
    EXPECT_TRUE(waitFor([&] { return tap->keyboardTaken(); }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Right") });
    EXPECT_TRUE(waitFor([&] { return switcher.calls.size() == 2; }))
        << switcher.calls.join(u' ').toStdString();
    xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") });
    EXPECT_TRUE(waitFor([&] { return switcher.calls.contains(QStringLiteral("commit")); }));
    EXPECT_TRUE(waitFor([&] { return !tap->keyboardTaken(); }));
    // The xterm got none of it; typing goes on as before.
    xdotool({ QStringLiteral("type"), QStringLiteral("ok") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return xterm.typed() == QStringLiteral("ok\n"); }))
        << xterm.typed().toStdString();
    hooks->giveBack();
}

// The keys held down on this display now, by keycode.
QList<int> keysDown()
{
    QList<int> out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        if (auto* r = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
            for (int code = 0; code < 256; ++code) {
                if (r->keys[code / 8] & (1 << (code % 8))) {
                    out << code;
                }
            }
            std::free(r);
        }
    }
    xcb_disconnect(c);
    return out;
}

// Keys the shell has taken and hands on (its filter lets them go) reach the window with the focus
// pressed and released: none stays held down afterwards.
TEST_F(X11EventTapTest, AKeyHandedOnIsReleasedAsWellAsPressed)
{
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    ASSERT_TRUE(tap->install([](const InputEvent& e) { return std::optional<InputEvent>(e); }));
    ASSERT_TRUE(tap->takeKeyboard());
    // Pressed and released before the shell reads either.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("a") });
    xdotool({ QStringLiteral("keyup"), QStringLiteral("a") });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return xterm.typed() == QStringLiteral("a\n"); }))
        << xterm.typed().toStdString();
    EXPECT_TRUE(waitFor([&] { return keysDown().isEmpty(); })) << keysDown().size() << " keys held";
    tap->giveKeyboard();
    tap->remove();
    // Whatever a failure left held goes up before the next test.
    xdotool({ QStringLiteral("keyup"), QStringLiteral("a"), QStringLiteral("Return") });
}

// A shell whose main thread hangs while it holds the keyboard gives the keyboard back to the other
// programs after a while, instead of keeping it for as long as it lives.
TEST_F(X11EventTapTest, AHungShellLetsGoOfTheKeyboard)
{
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    ASSERT_TRUE(tap->takeKeyboard());
    // The main thread runs no event loop from here on: only real time passes. The keys typed while
    // the grab still holds go to the shell; the xterm gets the first ones after it ends.
    bool reached = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!reached && std::chrono::steady_clock::now() < giveUp) {
        xdotool({ QStringLiteral("type"), QStringLiteral("k") });
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reached = xterm.typed().contains(QStringLiteral("k\n"));
    }
    EXPECT_TRUE(reached) << xterm.typed().toStdString();
    EXPECT_FALSE(tap->keyboardTaken());
    // Taken again once the shell is back, and given back as usual.
    EXPECT_TRUE(tap->takeKeyboard());
    EXPECT_TRUE(tap->keyboardTaken());
    tap->giveKeyboard();
    EXPECT_FALSE(tap->keyboardTaken());
}

// Whether another program could take the keyboard now: its own grab succeeds only while no other
// client holds one.
bool anotherProgramCanGrabTheKeyboard()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool grabbed = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* r = xcb_grab_keyboard_reply(c,
            xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        grabbed = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return grabbed;
}

// The shell's main thread stops while the switcher is open and Alt is still held (the grab was
// taken by the Alt+Tab chord and then by the switcher): the other programs get the keyboard back
// after a while, with the main thread still stopped.
TEST_F(X11EventTapTest, AShellStoppedDuringAltTabLetsGoOfTheKeyboard)
{
    hooks->install();
    xdotool({ QStringLiteral("keydown"), QStringLiteral("alt") });
    xdotool({ QStringLiteral("keydown"), QStringLiteral("Tab") });
    EXPECT_TRUE(waitFor([&] { return switcher.calls == QStringList { "step(0,0,0)" }; }));
    ASSERT_TRUE(waitFor([&] { return tap->keyboardTaken(); }));
    EXPECT_FALSE(anotherProgramCanGrabTheKeyboard());
    // From here the main thread serves neither its X connection nor its event loop.
    xdotool({ QStringLiteral("keyup"), QStringLiteral("Tab") });
    xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") });
    bool free = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!free && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        free = anotherProgramCanGrabTheKeyboard();
    }
    EXPECT_TRUE(free) << "the keyboard is still held by the stopped shell";
    // Running again, the shell ends the switch as the released Alt tells it.
    EXPECT_TRUE(waitFor([&] { return switcher.calls.contains(QStringLiteral("commit")); }));
    EXPECT_TRUE(waitFor([&] { return !tap->keyboardTaken(); }));
    hooks->giveBack();
}

// The switcher asks for the keyboard without waiting for the server's answer (its first frame
// does not wait for it): the keyboard is then the shell's, or, when another program holds it, not
// the shell's, as takeKeyboard() would have answered.
TEST_F(X11EventTapTest, TheKeyboardAskedForIsHeldOnlyWhenNoOtherProgramHasIt)
{
    for (const bool othersHaveIt : { false, true }) {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(other));
        if (othersHaveIt) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
            auto* r = xcb_grab_keyboard_reply(other,
                xcb_grab_keyboard(
                    other, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            ASSERT_TRUE(r && r->status == XCB_GRAB_STATUS_SUCCESS);
            std::free(r);
        }
        tap->askForKeyboard();
        EXPECT_EQ(tap->keyboardTaken(), !othersHaveIt) << "another program has it: " << othersHaveIt;
        if (!othersHaveIt) {
            EXPECT_FALSE(anotherProgramCanGrabTheKeyboard());
        }
        tap->giveKeyboard();
        EXPECT_FALSE(tap->keyboardTaken());
        xcb_disconnect(other);
        EXPECT_TRUE(waitFor([] { return anotherProgramCanGrabTheKeyboard(); }));
    }
}

// The Windows laptop layout: the Win key reads as Control and Control as Command for the shell,
// with the keymap left as it is.
TEST_F(X11EventTapTest, SuperAloneOpensStartInTheWindowsLayoutAndControlDoesNot)
{
    Settings::setKeyLayout(2);
    KeyRemap::apply(&backend->modifierMapping());
    QList<InputEvent> seen;
    hooks->install();
    tap->install([&](const InputEvent& e) {
        seen << e;
        return hooks->callback(e);
    });
    xdotool({ QStringLiteral("key"), QStringLiteral("Super_L") });
    EXPECT_TRUE(waitFor([&] { return actions == QStringList { "start" }; }))
        << actions.join(u' ').toStdString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().type, InputType::FlagsChanged);
    EXPECT_EQ(seen.first().keyCode, 59);
    EXPECT_EQ(seen.first().flags, KeyFlag::control);
    // Control alone is Command now; Win with a letter is a chord.
    seen.clear();
    xdotool({ QStringLiteral("key"), QStringLiteral("Control_L"), QStringLiteral("super+c") });
    EXPECT_TRUE(waitFor([&] { return seen.size() >= 5; }));
    settle(300);
    sim.scheduler().runPending();
    EXPECT_EQ(actions, QStringList { "start" });
    EXPECT_EQ(seen.first().keyCode, 55);
    EXPECT_EQ(seen.first().flags, KeyFlag::command);
    // Back to the usual reading: Super is Command.
    KeyRemap::clear(&backend->modifierMapping());
    seen.clear();
    xdotool({ QStringLiteral("key"), QStringLiteral("Super_L") });
    EXPECT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.first().keyCode, 55);
    EXPECT_EQ(seen.first().flags, KeyFlag::command);
    tap->remove();
}

TEST_F(X11EventTapTest, PostedKeysArriveWithExactlyTheirModifiersUnseen)
{
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    int seen = 0;
    tap->install([&](const InputEvent& e) {
        ++seen;
        return e;
    });
    tap->postKey(0, KeyFlag::shift); // A
    tap->postKey(11, 0); // b
    tap->postKey(36, 0); // Return
    EXPECT_TRUE(waitUntil([&] { return xterm.typed() == QStringLiteral("Ab\n"); }))
        << xterm.typed().toStdString();
    settle(100);
    EXPECT_EQ(seen, 0);
    tap->remove();
}

TEST_F(X11EventTapTest, PointerObserversGetButtonsInAccessibilityCoordinates)
{
    QList<PointerEvent> seen;
    const ObserverId id = tap->observePointer([&](const PointerEvent& p) { seen << p; });
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200") });
    xdotool(
        { QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1") });
    EXPECT_TRUE(waitUntil([&] {
        return std::count_if(seen.begin(), seen.end(), [](const PointerEvent& p) {
            return p.kind == PointerEvent::Kind::Up;
        }) == 2;
    }));
    tap->removePointerObserver(id);
    QList<PointerEvent> buttons;
    for (const PointerEvent& p : seen) {
        if (p.kind != PointerEvent::Kind::Moved) {
            buttons << p;
        }
    }
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0].location, (Point { 300, 200 }));
    EXPECT_EQ(buttons[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(buttons[0].button, 0);
    EXPECT_EQ(buttons[2].clickCount, 2);
}

// ---- The keymap ----

QByteArray keymapNow()
{
    QProcess p;
    p.start(QStringLiteral("xkbcomp"),
        { QStringLiteral("-xkb"), QString::fromLatin1(qgetenv("DISPLAY")), QStringLiteral("-") });
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// Whether a program of that name runs as a child of this test process (one not yet reaped counts).
bool childRunning(const QByteArray& name)
{
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and brackets of its own.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        if (line.mid(open + 1, close - open - 1) == name && line.mid(close + 2).split(' ').value(1) == self) {
            return true;
        }
    }
    return false;
}

QByteArray symbolsOf(const QByteArray& keymap, const char* key)
{
    const qsizetype at = keymap.indexOf(QByteArray("key <") + key + "> {");
    return at < 0 ? QByteArray() : keymap.mid(at, keymap.indexOf("};", at) - at).simplified();
}

// What the modifier keys do, in a form that does not depend on the order a server writes it in.
QByteArrayList modifierKeys(const QByteArray& keymap)
{
    QByteArrayList out;
    for (const char* key : { "LCTL", "RCTL", "LALT", "RALT", "LWIN", "RWIN", "LFSH", "RTSH" }) {
        out << symbolsOf(keymap, key);
    }
    for (const QByteArray& line : keymap.split('\n')) {
        if (line.trimmed().startsWith("modifier_map")) {
            out << line.trimmed();
        }
    }
    std::sort(out.begin() + 8, out.end());
    return out;
}

// No layout changes what applications get: the keymap stays the user's; the Windows one tells the
// tap and the hot keys to read the Win key as Control.
TEST(X11ModifierMapping, NoLayoutChangesTheKeymap)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir dir;
    const QByteArrayList before = modifierKeys(keymapNow());
    ASSERT_FALSE(before.isEmpty());
    QList<bool> told;
    X11ModifierMapping mapping(qgetenv("DISPLAY"),
        X11ModifierMapping::statePathFor(dir.path(), qgetenv("DISPLAY")), [&](bool on) { told << on; });
    for (KeyLayout layout : KeyLayouts::allCases()) {
        mapping.set(KeyRemap::pairs(layout));
        EXPECT_EQ(mapping.current(), KeyRemap::pairs(layout));
        EXPECT_EQ(modifierKeys(keymapNow()), before) << int(layout);
    }
    mapping.set({});
    EXPECT_EQ(modifierKeys(keymapNow()), before);
    EXPECT_EQ(told, (QList<bool> { false, false, true, false }));
}

// An earlier build changed the keymap and was killed before it put the user's back: the next start
// does.
TEST(X11ModifierMapping, TheNextStartRestoresWhatAKilledRunLeft)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir dir;
    const QString state = X11ModifierMapping::statePathFor(dir.path(), qgetenv("DISPLAY"));
    const QByteArray user = keymapNow();
    ASSERT_FALSE(user.isEmpty());
    QFile left(state);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(user);
    left.close();
    QProcess swap;
    swap.start(
        QStringLiteral("setxkbmap"), { QStringLiteral("-option"), QStringLiteral("altwin:swap_alt_win") });
    ASSERT_TRUE(swap.waitForFinished(10000));
    ASSERT_NE(modifierKeys(keymapNow()), modifierKeys(user)) << "the test could not change the keymap";
    X11ModifierMapping next(qgetenv("DISPLAY"), state);
    EXPECT_TRUE(waitUntil([&] { return modifierKeys(keymapNow()) == modifierKeys(user); }));
    EXPECT_FALSE(QFile::exists(state));
    // The server may show the keymap before the program that loads it has ended: it ends, and its
    // process object goes, before the test does.
    EXPECT_TRUE(waitUntil([] { return !childRunning("xkbcomp"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What is not the user's own keymap file is never loaded, and never holds up the start.
TEST(X11ModifierMapping, OnlyTheUsersOwnRegularFileIsLoaded)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir dir;
    const QString state = X11ModifierMapping::statePathFor(dir.path(), qgetenv("DISPLAY"));
    const QByteArray user = keymapNow();
    ASSERT_FALSE(user.isEmpty());
    QProcess swap;
    swap.start(
        QStringLiteral("setxkbmap"), { QStringLiteral("-option"), QStringLiteral("altwin:swap_alt_win") });
    ASSERT_TRUE(swap.waitForFinished(10000));
    const QByteArrayList swapped = modifierKeys(keymapNow());
    ASSERT_NE(swapped, modifierKeys(user)) << "the test could not change the keymap";

    enum class Kind { Fifo, DevZero, OthersFile };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = { { "a FIFO", Kind::Fifo }, { "a link to /dev/zero", Kind::DevZero },
        { "another user's file", Kind::OthersFile } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(state);
        switch (c.kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(state).constData(), 0600), 0);
            break;
        case Kind::DevZero:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), state));
            break;
        case Kind::OthersFile: {
            if (::geteuid() != 0) {
                continue; // only root can give a file away
            }
            QFile f(state);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(user);
            f.close();
            ASSERT_EQ(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
            break;
        }
        }
        // Off the test's thread, so that a hang fails the test instead of holding it.
        auto made = std::async(std::launch::async, [&] { X11ModifierMapping(qgetenv("DISPLAY"), state); });
        const bool ended = made.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            const int fd = ::open(QFile::encodeName(state).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        made.get();
        EXPECT_TRUE(ended) << "reading the keymap file hung";
        settle(300);
        EXPECT_EQ(modifierKeys(keymapNow()), swapped);
        EXPECT_TRUE(QFileInfo::exists(state) || QFileInfo(state).isSymLink())
            << "someone else's thing is left alone";
    }

    // The user's own file puts the keymap back, and is gone.
    QFile::remove(state);
    QFile own(state);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(user);
    own.close();
    X11ModifierMapping next(qgetenv("DISPLAY"), state);
    EXPECT_TRUE(waitUntil([&] { return modifierKeys(keymapNow()) == modifierKeys(user); }));
    EXPECT_FALSE(QFile::exists(state));
}

// Loading the keymap back waits for nobody: an xkbcomp that hangs holds up nothing.
TEST(X11ModifierMapping, AHangingKeymapCompilerHoldsUpNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fake = dir.filePath(QStringLiteral("xkbcomp"));
    const QString started = dir.filePath(QStringLiteral("started"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(started) + "'\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);
    const QString state = X11ModifierMapping::statePathFor(dir.path(), ":99");
    QFile left(state);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("xkb_keymap { };\n");
    left.close();

    qint64 pid = 0;
    {
        UiWatchdog dog;
        X11ModifierMapping mapping(":99", state);
        EXPECT_TRUE(waitUntil([&] {
            QFile f(started);
            pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
            return pid > 0;
        })) << "xkbcomp was not started";
        EXPECT_FALSE(QFile::exists(state));
    }
    qputenv("PATH", oldPath);
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    // Its process object goes once it has seen it end.
    settle(200);
}

// The state files' folder: the runtime folder, else a private one in the temporary folder that
// no one else made (and none is made here: nothing is written to it).
TEST(X11ModifierMapping, TheStateFolderIsTheUsersOwn)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString mine = temp.filePath(QStringLiteral("malvory-%1").arg(::getuid()));
    const QByteArray name = QFile::encodeName(mine);
    EXPECT_EQ(X11ModifierMapping::stateFolder(QStringLiteral("/run/user/7"), temp.path()),
        QStringLiteral("/run/user/7/malvory"));

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool accepted;
    } cases[] = {
        { "missing", [] {}, false },
        { "already private", [&] { ::mkdir(name.constData(), 0700); }, true },
        { "open to others", [&] { ::mkdir(name.constData(), 0700), ::chmod(name.constData(), 0777); },
            false },
        { "a link to a folder",
            [&] {
                QDir().mkdir(temp.filePath(QStringLiteral("elsewhere"))),
                    QFile::link(temp.filePath(QStringLiteral("elsewhere")), mine);
            },
            false },
        { "a file",
            [&] {
                QFile f(mine);
                f.open(QIODevice::WriteOnly);
            },
            false },
        { "another user's",
            [&] { ::mkdir(name.constData(), 0700), (void)::chown(name.constData(), 65534, 65534); },
            ::geteuid() != 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(name.constData());
        ::rmdir(name.constData());
        c.prepare();
        for (const QString& runtime : { QString(), QStringLiteral("relative/run") }) {
            const QString folder = X11ModifierMapping::stateFolder(runtime, temp.path());
            EXPECT_EQ(folder, c.accepted ? mine : QString());
            if (c.accepted) {
                struct stat st { };
                ASSERT_EQ(::lstat(name.constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0700u);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
            }
        }
    }
    ::unlink(name.constData());
    ::rmdir(name.constData());
}

} // namespace

namespace {

// The running program in the Windows laptop layout: the keymap stays the user's, the Win key
// tapped alone opens the Start menu, Win+Left snaps the active window, and typing is untouched.
TEST(X11ProgramKeys, WindowsLayoutReadsTheWinKeyAndLeavesTheKeymap)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("malvory-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
    QDir().mkpath(home.filePath(QStringLiteral("malvory")));
    QFile settings(home.filePath(QStringLiteral("malvory/local.malvory.plist")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>keyLayout</key><integer>2</integer></dict></plist>
)");
    settings.close();
    const QByteArrayList userKeys = modifierKeys(keymapNow());
    TypingXterm xterm;
    ASSERT_NE(xterm.window, 0u);
    const pid_t shell = rig().startClient({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
        "XDG_CONFIG_HOME=" + home.path().toStdString(), "XDG_RUNTIME_DIR=" + home.path().toStdString(),
        program.toStdString() });
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(waitUntil([&] { return !windowsOfPid(shell).isEmpty(); }, 30000));
    EXPECT_EQ(modifierKeys(keymapNow()), userKeys);

    // Typing goes to the xterm as it is, Control chords included.
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(xterm.window) });
    xdotool({ QStringLiteral("type"), QStringLiteral("Hello, Tab d1x") });
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+h"), QStringLiteral("Return") });
    // Control+H is the terminal's erase key, or reaches cat as the character it types.
    EXPECT_TRUE(waitUntil([&] {
        return xterm.typed() == QStringLiteral("Hello, Tab d1\n")
            || xterm.typed() == QStringLiteral("Hello, Tab d1x\b\n");
    })) << xterm.typed().toStdString();

    // Win+Left: the xterm fills the left half of the usable area.
    const QRect was = frameOf(xterm.window);
    const int screenWidth = QByteArray::fromStdString(rig().run({ "xdotool", "getdisplaygeometry" }, 5000))
                                .split(' ')
                                .value(0)
                                .toInt();
    ASSERT_GT(screenWidth, 0);
    xdotool({ QStringLiteral("key"), QStringLiteral("super+Left") });
    EXPECT_TRUE(waitUntil(
        [&] {
            const QRect now = frameOf(xterm.window);
            return now != was && now.x() <= 1 && qAbs(now.width() - screenWidth / 2) <= 8;
        },
        10000))
        << "Win+Left did not snap the xterm";
    // A snap-assist menu, if one came, goes before the next key.
    xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });

    // The Win key tapped alone opens the Start menu. The Start panel is a pop-up the window manager
    // does not list: count every visible window of the program, the bar's docks included.
    const auto panels = [&] {
        const std::string out
            = rig().run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(shell) }, 5000);
        int n = 0;
        for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
            n += !line.trimmed().isEmpty();
        }
        return n;
    };
    const int before = panels();
    xdotool({ QStringLiteral("key"), QStringLiteral("Super_L") });
    EXPECT_TRUE(waitUntil([&] { return panels() > before; }, 10000)) << "no Start panel";
    rig().endClient(shell);
    EXPECT_EQ(modifierKeys(keymapNow()), userKeys);
}

} // namespace

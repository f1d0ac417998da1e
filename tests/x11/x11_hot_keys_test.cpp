/*
 * Registers global chords through the X11 backend's hot keys and presses them with synthetic keys
 * from xdotool, checking which handlers run. Chords are given as Mac key codes and modifier bits,
 * while the presses name X keys, so each test also exercises the translation between the two.
 * Registration returns a nonzero id, or 0 with an error text when the chord cannot be had.
 * Handlers run some time after the press, so expected calls are waited for, and unwanted ones are
 * given a fixed time to show up.
 */
#include "x11_support.h"

#include "main/input/key_remap.h"
#include "platform/port/event_tap.h"
#include "platform/port/hot_keys.h"
#include "platform/x11/x11_platform.h"

namespace {

constexpr quint16 leftArrow = 123;
constexpr quint16 keyK = 0x28;
// One bit for each modifier, so a chord is their OR: control | option is 0xC0000.
constexpr quint64 control = 0x40000, option = 0x80000, command = 0x100000;

} // namespace

TEST(X11HotKeys, AChordReachesItsHandlerWhateverTheLockKeys)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    ASSERT_NE(startWindow({ "xterm" }), 0u);
    int pressed = 0;
    QString error;
    const HotKeyId id = backend->hotKeys().registerHotKey(
        leftArrow, control | option, [&] { ++pressed; }, &error);
    ASSERT_NE(id, 0u) << error.toStdString();
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitUntil([&] { return pressed == 1; }));
    // Caps Lock on, then Num Lock on too.
    xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock") });
    // X counts the lock keys as modifiers and matches a key grab's modifiers exactly, so a grab of
    // Control and Alt alone would miss this press while Caps Lock is on.
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitUntil([&] { return pressed == 2; }));
    xdotool({ QStringLiteral("key"), QStringLiteral("Num_Lock") });
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitUntil([&] { return pressed == 3; }));
    // Both keys toggle, so a second press turns the locks off again for the steps below.
    xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock") });
    // Other chords of the same key are not taken.
    xdotool({ QStringLiteral("key"), QStringLiteral("Left"), QStringLiteral("ctrl+Left"),
        QStringLiteral("alt+Left") });
    // That nothing happens cannot be waited for as a condition; the pause gives a wrong call time
    // to arrive before the count is read.
    settle(200);
    EXPECT_EQ(pressed, 3);
    backend->hotKeys().unregisterHotKey(id);
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    settle(200);
    EXPECT_EQ(pressed, 3);
}

TEST(X11HotKeys, CommandIsSuper)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    int pressed = 0;
    ASSERT_NE(backend->hotKeys().registerHotKey(keyK, command, [&] { ++pressed; }), 0u);
    xdotool({ QStringLiteral("key"), QStringLiteral("super+k") });
    EXPECT_TRUE(waitUntil([&] { return pressed == 1; }));
}

// The Windows laptop layout: Control in a chord is the Win key, Command the Control key; chords
// taken before the change move with it, and back.
TEST(X11HotKeys, WinIsControlMovesTheChordsToTheirKeys)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    QStringList pressed;
    ASSERT_NE(backend->hotKeys().registerHotKey(leftArrow, control, [&] { pressed << "win+Left"; }), 0u);
    ASSERT_NE(backend->hotKeys().registerHotKey(keyK, command, [&] { pressed << "ctrl+k"; }), 0u);
    // Set after both registrations, so this passes only if chords already held move to their new
    // keys.
    backend->modifierMapping().set(KeyRemap::pairs(KeyLayout::windows));
    xdotool({ QStringLiteral("key"), QStringLiteral("super+Left"), QStringLiteral("ctrl+k") });
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 2; }));
    // Not on the keys they had before.
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+Left"), QStringLiteral("super+k") });
    settle(200);
    EXPECT_EQ(pressed, (QStringList { "win+Left", "ctrl+k" }));
    backend->modifierMapping().set({});
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+Left"), QStringLiteral("super+Left") });
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 3; }));
    // The third entry, from ctrl+Left, can satisfy the wait before a stray call from super+Left
    // arrives; the pause lets such a fourth entry show.
    settle(200);
    EXPECT_EQ(pressed, (QStringList { "win+Left", "ctrl+k", "win+Left" }));
}

TEST(X11HotKeys, AChordAnotherProgramHoldsIsReportedNotLost)
{
    SKIP_WITHOUT_RIG();
    // Two backends play two programs, since X refuses a key grab that another client already
    // holds.
    auto holder = openBackend();
    auto backend = openBackend();
    ASSERT_TRUE(holder && backend);
    int held = 0, mine = 0;
    const HotKeyId first = holder->hotKeys().registerHotKey(leftArrow, control | option, [&] { ++held; });
    ASSERT_NE(first, 0u);
    QString error;
    EXPECT_EQ(backend->hotKeys().registerHotKey(
                  leftArrow, control | option, [&] { ++mine; }, &error),
        0u);
    EXPECT_FALSE(error.isEmpty());
    // The refused grab left the holder's alone.
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitUntil([&] { return held == 1; }));
    EXPECT_EQ(mine, 0);
    // Once given up, the chord can be had.
    holder->hotKeys().unregisterHotKey(first);
    EXPECT_NE(backend->hotKeys().registerHotKey(
                  leftArrow, control | option, [&] { ++mine; }, &error),
        0u);
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+Left") });
    EXPECT_TRUE(waitUntil([&] { return mine == 1; }));
}

TEST(X11HotKeys, AKeyWithoutAnXKeyIsRefused)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    QString error;
    // 0x3F is the Mac's Function key.
    EXPECT_EQ(backend->hotKeys().registerHotKey(
                  0x3F, control, [] {}, &error),
        0u);
    // The X11 key table has no keysym for Function, so there is no key to grab, and the caller
    // must be told.
    EXPECT_FALSE(error.isEmpty());
}

/*
 * Feeds scripted keyboard events through the hooks on the simulated desktop and checks two things:
 * what became of each event, and which targets were called. Most cases are Script rows run by one
 * parameterized test, which first puts the recording switcher in the row's start state. The tests
 * written out below cover what a row cannot hold: changed settings, replaced targets, the
 * recording mode, and the moment at which queued actions run. The last test calls the tile number
 * lookup directly, with no desktop.
 */
#include "key_script.h"

#include "main/input/key_hooks.h"
#include "main/input/shortcut_pack.h"

namespace {

// The switcher's state before the first event. Plain open stands for a switcher held open by Alt,
// so its rows press Alt first; openSticky and openSearching stay open without it. With
// viewerInFront the switcher is closed but says the front window keeps the keys.
enum Start { closed, open, openSearching, openSticky, viewerInFront };

// One row. The outcomes hold a letter for every event, including each "mods" step, so a row that
// starts by pressing Alt starts with that event's own letter.
struct Script {
    const char* name;
    int layout; // Settings::keyLayout: 2 is the Windows laptop layout
    Start start;
    const char* input;
    const char* outcomes; // per event: p passed, s swallowed
    QStringList calls; // switcher calls, then other targets
    friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

class KeyHooksScripts : public KeyScriptTest, public testing::WithParamInterface<Script> { };

// The state is written straight into the recorder, so opening the switcher leaves no call in the
// list. The modifiers are not part of the state: a row that needs Alt down has to press it in its
// script.
TEST_P(KeyHooksScripts, EventsInEventsOut)
{
    const Script& s = GetParam();
    Settings::setKeyLayout(s.layout);
    // The three open states differ only in the two flags that follow; closed and viewerInFront
    // leave this false.
    switcher.open = s.start == open || s.start == openSearching || s.start == openSticky;
    switcher.search = s.start == openSearching;
    switcher.stay = s.start == openSticky;
    switcher.viewerInFront = s.start == viewerInFront;
    EXPECT_EQ(run(QString::fromLatin1(s.input)).toStdString(), s.outcomes);
    // The switcher's calls come before those of the other targets whatever the real order was, so
    // a row cannot check the order between the two groups.
    EXPECT_EQ(calls(), s.calls);
}

// clang-format off
const Script switcherChords[] = {
    { "altTabOpensAndAltUpCommits", 0, closed, "mods opt, key tab, key tab, mods -", "pssp",
      { "step(0,0,0)", "step(0,0,0)", "commit" } },
    { "altShiftTabStepsBack", 0, closed, "mods opt, key tab shift", "ps", { "step(1,0,0)" } },
    { "secondSlotKey", 0, closed, "mods opt, key `", "ps", { "step(0,1,0)" } },
    { "tabWithoutAltIsTheApplications", 0, closed, "key tab", "p", { "table(tab,,M)" } },
    { "viewerInFrontGetsAltTab", 0, viewerInFront, "mods opt, key tab", "pp", { "table(tab,~,M)" } },
    { "viewerInFrontOpenSwitcherSteps", 0, open, "mods opt, key tab", "ps", { "step(0,0,0)" } },
    { "macLayoutControlKeepsOpen", 0, closed, "mods opt+ctrl, key tab, mods -", "psp", { "step(0,0,1)" } },
    { "windowsLayoutCommandKeepsOpen", 2, closed, "mods opt+cmd, key tab, mods -", "psp", { "step(0,0,1)" } },
    { "windowsLayoutControlDoesNot", 2, closed, "mods opt+ctrl, key tab", "pp", { "table(tab,^~,W)" } },
    { "controlAndCommandDoNot", 0, closed, "mods opt+ctrl+cmd, key tab", "pp", { "table(tab,C^~,M)" } },
    { "stickyAltUpDoesNotCommit", 0, openSticky, "mods opt, mods -", "pp", {} },
    { "capsLockIsIgnored", 0, closed, "mods opt+caps, key tab", "ps", { "step(0,0,0)" } },
};
// The row's name becomes the end of the test's name, so it must be letters and digits and unique
// within its array. The same name may return in another array, as tabMoves does, because the
// prefix differs.
INSTANTIATE_TEST_SUITE_P(SwitcherChord, KeyHooksScripts, testing::ValuesIn(switcherChords),
    [](const auto& info) { return std::string(info.param.name); });

// With the switcher closed, the Win chords depend on the layout: Win+D is Option+D in layout 0 and
// Control+D in layout 2. A near miss passes and shows up as a table call, whose last letter tells
// which layout the hooks took: 7 gives M, like 0. Autorepeats of Win+D are swallowed as well but
// toggle the desktop only once.
const Script closedKeys[] = {
    { "winDMac", 0, closed, "key d opt", "s", { "desktop" } },
    { "winDWindows", 2, closed, "key d ctrl", "s", { "desktop" } },
    { "winDHeldTogglesOnce", 2, closed, "key d ctrl, repeat d ctrl, repeat d ctrl", "sss", { "desktop" } },
    { "winDWithShiftIsNot", 2, closed, "key d ctrl+shift", "p", { "table(d,^S,W)" } },
    { "winDMacControlIsNot", 0, closed, "key d ctrl+opt", "p", { "table(d,^~,M)" } },
    { "winVMac", 0, closed, "key v ctrl+opt", "s", { "clipboard" } },
    { "winVWindows", 2, closed, "key v ctrl", "s", { "clipboard" } },
    { "winVWindowsWithOptionIsNot", 2, closed, "key v ctrl+opt", "p", { "table(v,^~,W)" } },
    { "strayLayoutIsNotWindows", 7, closed, "key d ctrl", "p", { "table(d,^,M)" } },
    { "plainKeysGoToTheTable", 0, closed, "key a, key return cmd", "pp", { "table(a,,M)", "table(return,C,M)" } },
};
INSTANTIATE_TEST_SUITE_P(Closed, KeyHooksScripts, testing::ValuesIn(closedKeys),
    [](const auto& info) { return std::string(info.param.name); });

// With the switcher open, every key-down here is swallowed, even one that does nothing. Without
// Alt a letter starts the search and is typed into it: "key a, key b" gives beginSearch, type(a),
// then only type(b), since the recorder is searching by then. With Alt held the same kind of key
// is a command, and Alt+S starts the search without typing an s.
const Script openKeys[] = {
    { "letterStartsSearch", 0, openSticky, "key a, key b", "ss", { "beginSearch", "type(a)", "type(b)" } },
    { "digitStartsSearch", 0, openSticky, "key 5", "s", { "beginSearch", "type(5)" } },
    { "spaceDoesNothingAndIsSwallowed", 0, openSticky, "key space", "s", {} },
    { "altNumberPicks", 0, open, "mods opt, key 5", "ps", { "pick(5)" } },
    { "altZeroIsSwallowed", 0, open, "mods opt, key 0", "ps", {} },
    { "lettersWithAlt", 0, open, "mods opt, key f, key h, key q, key w, key m", "psssss",
      { "act(fullScreen)", "act(hide)", "act(quit)", "act(close)", "act(minimize)" } },
    { "altSSearches", 0, open, "mods opt, key s, key x", "pss", { "beginSearch", "type(x)" } },
    { "returnAndEnterCommit", 0, openSticky, "key return", "s", { "commit" } },
    { "enterCommits", 0, openSticky, "key enter", "s", { "commit" } },
    { "tabMoves", 0, openSticky, "key tab, key tab shift", "ss", { "move(next)", "move(back)" } },
    { "escapeCancels", 0, openSticky, "key esc", "s", { "cancel" } },
    { "arrowsMove", 0, openSticky, "key left, key right, key up, key down", "ssss",
      { "move(back)", "move(next)", "move(up)", "move(down)" } },
    { "shiftArrowsSnap", 0, openSticky, "key left shift", "s", { "commitAndSnap(0)" } },
    { "shiftRightSnaps", 0, openSticky, "key right shift", "s", { "commitAndSnap(1)" } },
    { "shiftUpSnapsFull", 0, openSticky, "key up shift", "s", { "commitAndSnap(2)" } },
    { "shiftDownOnlyMoves", 0, openSticky, "key down shift", "s", { "move(down)" } },
    { "windowsControlLeftSnaps", 2, openSticky, "key left ctrl", "s", { "commitAndSnap(0)" } },
    { "macControlLeftMoves", 0, openSticky, "key left ctrl", "s", { "move(back)" } },
    { "otherKeysSwallowedWithoutAction", 0, open, "mods opt, key [", "ps", {} },
    { "holdingTabKeepsStepping", 0, open, "mods opt, repeat tab, repeat tab", "pss",
      { "step(0,0,0)", "step(0,0,0)" } },
};
INSTANTIATE_TEST_SUITE_P(Open, KeyHooksScripts, testing::ValuesIn(openKeys),
    [](const auto& info) { return std::string(info.param.name); });

// While searching, Shift with an arrow moves instead of snapping, and Escape goes to searchEscape
// instead of cancel. Option does not keep a letter from being typed, but Command and Control do,
// and the key is still swallowed.
const Script searchingKeys[] = {
    { "typing", 0, openSearching, "key x, key delete, key esc, key return", "ssss",
      { "type(x)", "backspace", "searchEscape", "commit" } },
    { "arrowsOnlyMove", 0, openSearching, "key left shift, key right, key up, key down", "ssss",
      { "move(back)", "move(next)", "move(up)", "move(down)" } },
    { "tabMoves", 0, openSearching, "key tab shift", "s", { "move(back)" } },
    { "commandLetterDoesNothing", 0, openSearching, "key a cmd, key a ctrl", "ss", {} },
    { "altLetterTypes", 0, openSearching, "key a opt", "s", { "type(a)" } },
};
INSTANTIATE_TEST_SUITE_P(Searching, KeyHooksScripts, testing::ValuesIn(searchingKeys),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

using KeyHooksTest = KeyScriptTest;

// The search is the switcher's: typing "ab" with Alt up starts it with "a", types "b"; Escape
// first clears, a second Escape closes (the switcher's searchEscape decides that).
TEST_F(KeyHooksTest, SearchThenEscapeTwice)
{
    // The recorder's searchEscape leaves its search flag set, so the second Escape arrives as
    // searchEscape too and not as cancel.
    switcher.open = switcher.stay = true;
    EXPECT_EQ(run(QStringLiteral("key a, key b, key esc, key esc")), QStringLiteral("ssss"));
    EXPECT_EQ(switcher.calls,
        (QStringList { "beginSearch", "type(a)", "type(b)", "searchEscape", "searchEscape" }));
}

TEST_F(KeyHooksTest, SettingsSwitchTheChordsOff)
{
    // Each switch has its chord in the script: Option+Tab, Option+D and Control+Option+V. The
    // actions are searched for two words and not compared as a whole, because the table still
    // records the keys that pass.
    Settings::setAltTab(false);
    Settings::setWinD(false);
    Settings::setClipboardHistory(false);
    EXPECT_EQ(run(QStringLiteral("mods opt, key tab, key d, mods ctrl+opt, key v")), QStringLiteral("ppppp"));
    EXPECT_TRUE(switcher.calls.isEmpty());
    EXPECT_FALSE(actions.contains(QStringLiteral("desktop")));
    EXPECT_FALSE(actions.contains(QStringLiteral("clipboard")));
}

TEST_F(KeyHooksTest, AutorepeatMarkerIsSetForTheTable)
{
    bool seen = false;
    // Replaces the recording table of the fixture. The marker has to be read in here, while the
    // event is being handled, and returning true is what makes the outcome "s".
    tap->targets().shortcutTable = [&](const InputEvent&, bool) {
        seen = ShortcutPack::isRepeat;
        return true;
    };
    EXPECT_EQ(run(QStringLiteral("repeat home")), QStringLiteral("s"));
    EXPECT_TRUE(seen);
    // A plain press must overwrite the true left by the repeat, which shows that the marker does
    // not stick.
    run(QStringLiteral("key home"));
    EXPECT_FALSE(seen);
}

TEST_F(KeyHooksTest, FinderCutAfterTheTable)
{
    QStringList order;
    tap->targets().shortcutTable = [&](const InputEvent&, bool) {
        order << QStringLiteral("table");
        return false;
    };
    tap->targets().fileCut = [&](const InputEvent& e) {
        order << QStringLiteral("cut");
        // Code 7 is x in the key script's table, so Command+X is swallowed by the cut while
        // Command+Y, offered to both targets as well, passes.
        return e.keyCode == 7;
    };
    EXPECT_EQ(run(QStringLiteral("key x cmd, key y cmd")), QStringLiteral("sp"));
    EXPECT_EQ(order, (QStringList { "table", "cut", "table", "cut" }));
}

// Mended: a key field recording a chord (the switcher's key setting) gets Alt+Tab, F5, Home as
// typed, and no switcher opens.
TEST_F(KeyHooksTest, RecorderSeesKeysUntouched)
{
    // An open switcher is the harder case: outside recording it would swallow Tab and commit when
    // Alt goes up.
    switcher.open = true;
    KeyHooks::beginRecording();
    const QString out = run(QStringLiteral("mods opt, key tab, key f5, key home, mods -"));
    // Recording is switched by static calls and not through the fixture, so it is ended before the
    // checks.
    KeyHooks::endRecording();
    EXPECT_EQ(out, QStringLiteral("ppppp"));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_FALSE(KeyHooks::recording());
}

TEST_F(KeyHooksTest, ActionsRunAfterTheCallbackInOrder)
{
    // Queued, not run inside the callback.
    InputEvent tab = keyEvent(QStringLiteral("tab"), KeyFlag::option, false);
    // Delivered by hand because run() empties the queue after each event, which would hide whether
    // the step ran inside the callback.
    sim.eventTap().deliver(tab);
    EXPECT_TRUE(switcher.calls.isEmpty());
    sim.scheduler().runPending();
    EXPECT_EQ(switcher.calls, QStringList { "step(0,0,0)" });
}

TEST(SwitcherKeyTiles, NumberKeysOfTheMainBlock)
{
    // The key codes do not follow the digits: 5 is 23 but 6 is 22, and 9 is 25 but 7 is 26. A
    // lookup that counted up from 18 would fail here.
    const QList<QPair<quint16, int>> rows { { 18, 1 }, { 19, 2 }, { 20, 3 }, { 21, 4 }, { 23, 5 }, { 22, 6 },
        { 26, 7 }, { 28, 8 }, { 25, 9 } };
    for (const auto& [code, tile] : rows) {
        EXPECT_EQ(SwitcherKeys::tileNumber(code), tile) << code;
    }
    // 29 is the 0 key and code 0 is the letter a in the key script's table; neither picks a tile.
    for (quint16 none : { quint16(29), quint16(82), quint16(83), quint16(0) }) {
        EXPECT_EQ(SwitcherKeys::tileNumber(none), std::nullopt) << none;
    }
}

} // namespace

/*
 * Plays scripts of modifier changes, keys, clicks and waits, and checks whether "start" was
 * recorded. Control is the Win key in layout 2, and it opens the start menu on release if it was
 * held briefly and nothing else was used meanwhile. The key is only watched, so its own events
 * have to reach the applications too.
 */
#include "key_script.h"

namespace {

struct WinCase {
    const char* name;
    int layout;
    bool winKeyStart;
    const char* input;
    bool opensStart;
    friend void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }
};

class WinKeyScripts : public KeyScriptTest, public testing::WithParamInterface<WinCase> { };

TEST_P(WinKeyScripts, TapAloneOpensStart)
{
    const WinCase& c = GetParam();
    Settings::setKeyLayout(c.layout);
    Settings::setWinKeyStart(c.winKeyStart);
    Settings::setWheelZoom(false); // Control+wheel would zoom, and be swallowed
    const QString out = run(QString::fromLatin1(c.input));
    // The watcher never swallows: every flags change reaches the applications.
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Checked one by one without stopping, so a failure names the position of each swallowed
        // event.
        if (out[i] != u'p') {
            ADD_FAILURE() << "event " << i << " was not passed on";
        }
    }
    EXPECT_EQ(actions.contains(QStringLiteral("start")), c.opensStart) << actions.join(u' ').toStdString();
    // A separate check, since contains() would also accept a start menu opened twice by one tap.
    EXPECT_LE(actions.count(QStringLiteral("start")), 1);
}

// clang-format off
const WinCase winCases[] = {
    { "alone", 2, true, "mods ctrl, wait 0.2, mods -", true },
    { "rightControlAlone", 2, true, "mods ctrl right, mods - right", true },
    { "justUnderTheLimit", 2, true, "mods ctrl, wait 0.59, mods -", true },
    { "heldLong", 2, true, "mods ctrl, wait 0.6, mods -", false },
    { "withALetter", 2, true, "mods ctrl, key c, mods -", false },
    { "withAClick", 2, true, "mods ctrl, click, mods -", false },
    { "withARightClick", 2, true, "mods ctrl, rclick, mods -", false },
    { "mouseUpDoesNotCount", 2, true, "mods ctrl, up, mods -", true },
    { "withTheWheel", 2, true, "mods ctrl, wheel - 1, mods -", false },
    { "withAnotherModifier", 2, true, "mods ctrl, mods ctrl+shift, mods ctrl, mods -", false },
    { "afterAnotherModifier", 2, true, "mods shift, mods ctrl+shift, mods ctrl, mods -", false },
    { "macLayout", 0, true, "mods ctrl, mods -", false },
    { "settingOff", 2, false, "mods ctrl, mods -", false },
    { "commandIsNotTheWinKey", 2, true, "mods cmd, mods -", false },
};
// The limit is exclusive: 0.59 s opens, 0.6 s does not. Another modifier spoils the tap whether it
// came before or after Control, even if it is released first.
INSTANTIATE_TEST_SUITE_P(WinKey, WinKeyScripts, testing::ValuesIn(winCases),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

using WinKeyTest = KeyScriptTest;

// A double-click the title bar takes is swallowed before the watcher sees it: it does not count.
TEST_F(WinKeyTest, TitleBarClickDoesNotCount)
{
    Settings::setKeyLayout(2);
    titleBarTakes = true;
    // The flags changes pass and the click pair is swallowed, hence "pssp". Since the title bar
    // writes to `actions` too, the next line looks for "start" instead of comparing the list.
    EXPECT_EQ(run(QStringLiteral("mods ctrl, click, up, mods -")), QStringLiteral("pssp"));
    EXPECT_TRUE(actions.contains(QStringLiteral("start")));
}

TEST_F(WinKeyTest, TwoTapsToggleTwice)
{
    Settings::setKeyLayout(2);
    run(QStringLiteral("mods ctrl, mods -, wait 1, mods ctrl, mods -"));
    // The whole list is compared, so the second tap must start afresh and count exactly once.
    EXPECT_EQ(actions, (QStringList { "start", "start" }));
}

} // namespace

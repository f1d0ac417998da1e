/*
 * Checks how a keyboard layout becomes modifier pairs, how the pairs become the mapping text, and
 * how the stored setting is applied to and cleared from the simulated desktop. The first tests
 * compare pure results; the last two install a desktop and read the history of mappings it was
 * given.
 */
#include "main/core/settings.h"
#include "main/input/key_remap.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

namespace {

using namespace KeyRemap::Usage;

TEST(KeyRemap, PairsOfEachLayout)
{
    // The lists are compared in order, so moving a pair fails the test even where the mapping
    // would mean the same.
    EXPECT_TRUE(KeyRemap::pairs(KeyLayout::mac).isEmpty());
    EXPECT_EQ(KeyRemap::pairs(KeyLayout::swapGlobeControl),
        (QList<ModifierPair> {
            { fnTopCase, leftControl }, { fnVendorKeyboard, leftControl }, { leftControl, fnTopCase } }));
    // On the left side the pairs form a ring: Control to fn, fn to Command, Command to Option,
    // Option to Control, so none of the four is lost. The fn key has two sources, both sent to
    // Command, and the right Command and Option trade places.
    EXPECT_EQ(KeyRemap::pairs(KeyLayout::windows),
        (QList<ModifierPair> { { fnTopCase, leftCommand }, { fnVendorKeyboard, leftCommand },
            { leftControl, fnTopCase }, { leftOption, leftControl }, { leftCommand, leftOption },
            { rightCommand, rightOption }, { rightOption, rightCommand } }));
}

TEST(KeyRemap, MappingTextByteForByte)
{
    // No pairs still give a complete object with an empty array, not an empty text.
    EXPECT_EQ(KeyRemap::mappingText({}), QByteArray(R"({"UserKeyMapping":[]})"));
    EXPECT_EQ(KeyRemap::mappingText(KeyRemap::pairs(KeyLayout::swapGlobeControl)),
        QByteArray(
            R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":1095216660483,)"
            R"("HIDKeyboardModifierMappingDst":30064771296},{"HIDKeyboardModifierMappingSrc":)"
            R"(280379760050179,"HIDKeyboardModifierMappingDst":30064771296},)"
            R"({"HIDKeyboardModifierMappingSrc":30064771296,"HIDKeyboardModifierMappingDst":1095216660483}]})"));
    // The long text is checked by its shape: no spaces, seven sources for the seven pairs, and the
    // right first and last pair.
    const QByteArray windows = KeyRemap::mappingText(KeyRemap::pairs(KeyLayout::windows));
    EXPECT_FALSE(windows.contains(' '));
    EXPECT_EQ(windows.count("HIDKeyboardModifierMappingSrc"), 7);
    // The fn pairs first.
    EXPECT_TRUE(windows.startsWith(R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":1095216660483,)"));
    EXPECT_TRUE(windows.endsWith(
        R"({"HIDKeyboardModifierMappingSrc":30064771302,"HIDKeyboardModifierMappingDst":30064771303}]})"));
}

TEST(KeyRemap, LayoutsInOrderWithTitles)
{
    EXPECT_EQ(KeyLayouts::allCases(),
        (QList<KeyLayout> { KeyLayout::mac, KeyLayout::swapGlobeControl, KeyLayout::windows }));
    // In a PC keyboard's words on Linux.
    EXPECT_EQ(KeyLayouts::title(KeyLayout::mac), QStringLiteral("Keys as they are (no changes)"));
    EXPECT_EQ(KeyLayouts::title(KeyLayout::swapGlobeControl), QStringLiteral("Swap Fn and Ctrl"));
    EXPECT_EQ(KeyLayouts::title(KeyLayout::windows), QStringLiteral("Windows keyboard (Super is Win)"));
}

// A raw setting and what must come of it: the layout, if the number has one, the pairs applied,
// and whether the hooks see the Windows layout.
struct Stored {
    int value;
    std::optional<KeyLayout> layout;
    QList<ModifierPair> applied;
    bool windows;
};

TEST(KeyRemap, ApplyTheStoredLayoutAndClear)
{
    const QList<Stored> rows {
        { 0, KeyLayout::mac, {}, false },
        { 1, KeyLayout::swapGlobeControl, KeyRemap::pairs(KeyLayout::swapGlobeControl), false },
        { 2, KeyLayout::windows, KeyRemap::pairs(KeyLayout::windows), true },
        // Written by hand: no layout, the empty mapping, and not the Windows layout for the hooks.
        { 3, std::nullopt, {}, false },
        { 7, std::nullopt, {}, false },
        { -1, std::nullopt, {}, false },
    };
    for (const Stored& row : rows) {
        // A new desktop for each row, so the history counts start from nothing.
        SimDesktop sim;
        sim.install();
        Settings::setKeyLayout(row.value);
        KeyRemap::apply();
        EXPECT_EQ(KeyLayouts::fromRaw(row.value), row.layout) << row.value;
        EXPECT_EQ(KeyLayouts::windowsLayout(Settings::keyLayout()), row.windows) << row.value;
        // Applied even when empty: the utility runs for mac too.
        ASSERT_EQ(sim.modifierMapping().history().size(), 1) << row.value;
        EXPECT_EQ(sim.modifierMapping().current(), row.applied) << row.value;
        // Clearing applies an empty mapping as a step of its own, so the history grows to 2 even
        // for rows whose mapping was empty already.
        KeyRemap::clear();
        EXPECT_TRUE(sim.modifierMapping().current().isEmpty()) << row.value;
        EXPECT_EQ(sim.modifierMapping().history().size(), 2) << row.value;
    }
}

TEST(KeyRemap, NothingWhereKeysCannotBeRemapped)
{
    SimDesktop sim;
    sim.install();
    // Only the platform's pointer is taken away; the simulated mapping is still there to show that
    // nothing reached it. Layout 2 is used because it has pairs to apply.
    sim.platform().modifierMapping = nullptr;
    Settings::setKeyLayout(2);
    KeyRemap::apply();
    KeyRemap::clear();
    EXPECT_TRUE(sim.modifierMapping().history().isEmpty());
}

} // namespace

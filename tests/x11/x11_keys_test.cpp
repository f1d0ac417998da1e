#include "platform/port/keys.h"
#include "platform/x11/x11_keys.h"

#include <gtest/gtest.h>

// The X11 key table is made from the shell's one list of keys: every key of the list has the
// keysym of the same key and that keysym leads back to it; only the keys a PC keyboard lacks
// (Function, the ISO section key) have none.
TEST(X11KeyTable, EveryListedKeyHasItsKeysymBothWays)
{
    for (const Key::Row& key : Key::all) {
        const std::optional<quint32> keysym = X11Keys::keysymForMacKey(key.code);
        if (key.code == Key::function || key.code == Key::section) {
            EXPECT_EQ(keysym, std::nullopt) << key.code;
            continue;
        }
        ASSERT_TRUE(keysym.has_value()) << key.code;
        EXPECT_EQ(X11Keys::macKeyForKeysym(*keysym), key.code) << key.code;
        if (key.text) {
            EXPECT_EQ(X11Keys::textOfKeysym(*keysym), QString(QChar(char16_t(quint8(key.text))))) << key.code;
        }
    }
    struct Case {
        quint16 key;
        quint32 keysym;
    } cases[] = {
        { Key::v, 'v' },
        { Key::backslash, '\\' },
        { Key::grave, '`' },
        { Key::returnKey, 0xff0d },
        { Key::deleteKey, 0xff08 }, // BackSpace: the Mac's Delete
        { Key::forwardDelete, 0xffff },
        { Key::command, 0xffeb }, // Super_L
        { Key::option, 0xffe9 }, // Alt_L
        { Key::keypadEnter, 0xff8d },
        { Key::f13, 0xffca },
        { Key::up, 0xff52 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Keys::keysymForMacKey(c.key), c.keysym) << c.key;
    }
    // Keys a PC keyboard names differently, and capitals.
    EXPECT_EQ(X11Keys::macKeyForKeysym(0xffe7), Key::option); // Meta_L
    EXPECT_EQ(X11Keys::macKeyForKeysym(0xfe03), Key::rightOption); // ISO_Level3_Shift
    EXPECT_EQ(X11Keys::macKeyForKeysym('V'), Key::v);
}

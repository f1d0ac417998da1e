/*
 * Translates macOS virtual key codes to X keysyms and back, and gives the character a keysym
 * types. The forward table comes from the characters in Key::all and the fixed list near the end;
 * the reverse table is that one turned round, plus three extra keysyms. Each is built on first use
 * and then just read. A key or keysym without an entry gives nullopt.
 */
#include "platform/x11/x11_keys.h"

#include <QHash>

#include <utility>

namespace X11Keys {

namespace {
    // Declared ahead of the lookups that call it, since its body stands below the list it reads.
    const QHash<quint16, quint32>& macKeysyms();
}

std::optional<quint32> keysymForMacKey(quint16 keyCode)
{
    const QHash<quint16, quint32>& table = macKeysyms();
    auto it = table.constFind(keyCode);
    return it == table.cend() ? std::nullopt : std::optional<quint32>(*it);
}

std::optional<quint16> macKeyForKeysym(quint32 keysym)
{
    // Starts as the forward table inverted. The extra keysyms exist in this direction alone:
    // 0xffe7 gives Key::option, while Key::option gives 0xffe9.
    static const QHash<quint32, quint16> reverse = [] {
        QHash<quint32, quint16> out;
        const QHash<quint16, quint32>& table = macKeysyms();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            out.insert(*it, it.key());
        }
        // Keys a PC keyboard names differently: Meta as Alt, ISO Level 3 on the right Alt.
        out.insert(0xffe7, Key::option);
        out.insert(0xffe8, Key::rightOption);
        out.insert(0xfe03, Key::rightOption);
        return out;
    }();
    // The search uses the lower-case letter: 'A' (0x41) plus 0x20 becomes 0x61. Letters outside A
    // to Z are not folded.
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    }
    auto it = reverse.constFind(keysym);
    return it == reverse.cend() ? std::nullopt : std::optional<quint16>(*it);
}

QString textOfKeysym(quint32 keysym)
{
    // Latin-1 keysyms equal their characters. The gap from 0x7f to 0x9f leaves out control codes.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return QString(QChar(char16_t(keysym)));
    }
    // Other characters are their code point plus 0x1000000: 0x10020ac gives U+20AC, the euro sign.
    // The bounds stand for U+0100, just past Latin-1, and U+10FFFF, the last code point.
    if (keysym >= 0x1000100 && keysym <= 0x110ffff) {
        const char32_t cp = char32_t(keysym - 0x1000000);
        return QString::fromUcs4(&cp, 1);
    }
    return {};
}

namespace {

    // The keysyms of the keys that type no character (those that do have the character's own).
    // The Function and ISO section keys have none: a PC keyboard lacks them.
    // clang-format off
    constexpr std::pair<quint16, quint32> namedKeysyms[] = {
        { Key::returnKey, 0xff0d }, { Key::tab, 0xff09 },
        { Key::deleteKey, 0xff08 }, // BackSpace: the Mac's Delete
        { Key::escape, 0xff1b },
        { Key::command, 0xffeb }, { Key::rightCommand, 0xffec }, // Super_L, Super_R
        { Key::shift, 0xffe1 }, { Key::rightShift, 0xffe2 }, { Key::capsLock, 0xffe5 },
        { Key::option, 0xffe9 }, { Key::rightOption, 0xffea }, // Alt_L, Alt_R
        { Key::control, 0xffe3 }, { Key::rightControl, 0xffe4 },
        { Key::keypadDecimal, 0xffae }, { Key::keypadMultiply, 0xffaa }, { Key::keypadPlus, 0xffab },
        { Key::keypadClear, 0xff7f }, // Num_Lock
        { Key::volumeUp, 0x1008ff13 }, { Key::volumeDown, 0x1008ff11 }, { Key::mute, 0x1008ff12 },
        { Key::keypadDivide, 0xffaf }, { Key::keypadEnter, 0xff8d }, { Key::keypadMinus, 0xffad },
        { Key::keypadEquals, 0xffbd },
        { Key::keypad0, 0xffb0 }, { Key::keypad1, 0xffb1 }, { Key::keypad2, 0xffb2 },
        { Key::keypad3, 0xffb3 }, { Key::keypad4, 0xffb4 }, { Key::keypad5, 0xffb5 },
        { Key::keypad6, 0xffb6 }, { Key::keypad7, 0xffb7 }, { Key::keypad8, 0xffb8 },
        { Key::keypad9, 0xffb9 },
        { Key::f1, 0xffbe }, { Key::f2, 0xffbf }, { Key::f3, 0xffc0 }, { Key::f4, 0xffc1 },
        { Key::f5, 0xffc2 }, { Key::f6, 0xffc3 }, { Key::f7, 0xffc4 }, { Key::f8, 0xffc5 },
        { Key::f9, 0xffc6 }, { Key::f10, 0xffc7 }, { Key::f11, 0xffc8 }, { Key::f12, 0xffc9 },
        { Key::f13, 0xffca }, { Key::f14, 0xffcb }, { Key::f15, 0xffcc }, { Key::f16, 0xffcd },
        { Key::f17, 0xffce }, { Key::f18, 0xffcf }, { Key::f19, 0xffd0 }, { Key::f20, 0xffd1 },
        { Key::insert, 0xff63 }, { Key::home, 0xff50 }, { Key::pageUp, 0xff55 },
        { Key::forwardDelete, 0xffff }, { Key::end, 0xff57 }, { Key::pageDown, 0xff56 },
        { Key::left, 0xff51 }, { Key::right, 0xff53 }, { Key::down, 0xff54 }, { Key::up, 0xff52 },
    };
    // clang-format on

    const QHash<quint16, quint32>& macKeysyms()
    {
        static const QHash<quint16, quint32> table = [] {
            QHash<quint16, quint32> out;
            for (const Key::Row& key : Key::all) {
                // Latin-1 keysyms are the characters themselves.
                if (key.text) {
                    // The step through quint8 keeps the keysym within 0 to 255, so a negative char
                    // cannot widen into a huge number.
                    out.insert(key.code, quint32(quint8(key.text)));
                }
            }
            // Runs second because insert replaces: a key found in both sources ends up with its
            // named keysym.
            for (const auto& [code, keysym] : namedKeysyms) {
                out.insert(code, keysym);
            }
            return out;
        }();
        return table;
    }

} // namespace

} // namespace X11Keys

#include "platform/x11/x11_keys.h"

#include <QHash>

namespace X11Keys {

namespace {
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
    static const QHash<quint32, quint16> reverse = [] {
        QHash<quint32, quint16> out;
        const QHash<quint16, quint32>& table = macKeysyms();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            out.insert(*it, it.key());
        }
        // Keys a PC keyboard names differently: Meta as Alt, ISO Level 3 on the right Alt.
        out.insert(0xffe7, 0x3A);
        out.insert(0xffe8, 0x3D);
        out.insert(0xfe03, 0x3D);
        return out;
    }();
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    }
    auto it = reverse.constFind(keysym);
    return it == reverse.cend() ? std::nullopt : std::optional<quint16>(*it);
}

QString textOfKeysym(quint32 keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return QString(QChar(char16_t(keysym)));
    }
    if (keysym >= 0x1000100 && keysym <= 0x110ffff) {
        const char32_t cp = char32_t(keysym - 0x1000000);
        return QString::fromUcs4(&cp, 1);
    }
    return {};
}

namespace {

    const QHash<quint16, quint32>& macKeysyms()
    {
        // The keys by position on a US layout, as macOS numbers them.
        static const QHash<quint16, quint32> table {
            { 0x00, 'a' }, { 0x01, 's' }, { 0x02, 'd' }, { 0x03, 'f' }, { 0x04, 'h' }, { 0x05, 'g' },
            { 0x06, 'z' }, { 0x07, 'x' }, { 0x08, 'c' }, { 0x09, 'v' }, { 0x0B, 'b' }, { 0x0C, 'q' },
            { 0x0D, 'w' }, { 0x0E, 'e' }, { 0x0F, 'r' }, { 0x10, 'y' }, { 0x11, 't' }, { 0x12, '1' },
            { 0x13, '2' }, { 0x14, '3' }, { 0x15, '4' }, { 0x16, '6' }, { 0x17, '5' }, { 0x18, '=' },
            { 0x19, '9' }, { 0x1A, '7' }, { 0x1B, '-' }, { 0x1C, '8' }, { 0x1D, '0' }, { 0x1E, ']' },
            { 0x1F, 'o' }, { 0x20, 'u' }, { 0x21, '[' }, { 0x22, 'i' }, { 0x23, 'p' }, { 0x25, 'l' },
            { 0x26, 'j' }, { 0x27, '\'' }, { 0x28, 'k' }, { 0x29, ';' }, { 0x2A, '\\' }, { 0x2B, ',' },
            { 0x2C, '/' }, { 0x2D, 'n' }, { 0x2E, 'm' }, { 0x2F, '.' }, { 0x31, ' ' }, { 0x32, '`' },
            { 0x24, 0xff0d }, // Return
            { 0x30, 0xff09 }, // Tab
            { 0x33, 0xff08 }, // BackSpace (the Mac's Delete)
            { 0x35, 0xff1b }, // Escape
            { 0x37, 0xffeb }, // Super_L (Command)
            { 0x36, 0xffec }, // Super_R
            { 0x38, 0xffe1 }, // Shift_L
            { 0x3C, 0xffe2 }, // Shift_R
            { 0x39, 0xffe5 }, // Caps_Lock
            { 0x3A, 0xffe9 }, // Alt_L (Option)
            { 0x3D, 0xffea }, // Alt_R
            { 0x3B, 0xffe3 }, // Control_L
            { 0x3E, 0xffe4 }, // Control_R
            { 0x41, 0xffae }, // KP_Decimal
            { 0x43, 0xffaa }, // KP_Multiply
            { 0x45, 0xffab }, // KP_Add
            { 0x47, 0xff7f }, // Num_Lock (the keypad's Clear)
            { 0x48, 0x1008ff13 }, // XF86AudioRaiseVolume
            { 0x49, 0x1008ff11 }, // XF86AudioLowerVolume
            { 0x4A, 0x1008ff12 }, // XF86AudioMute
            { 0x4B, 0xffaf }, // KP_Divide
            { 0x4C, 0xff8d }, // KP_Enter
            { 0x4E, 0xffad }, // KP_Subtract
            { 0x51, 0xffbd }, // KP_Equal
            { 0x52, 0xffb0 }, { 0x53, 0xffb1 }, { 0x54, 0xffb2 }, { 0x55, 0xffb3 }, { 0x56, 0xffb4 },
            { 0x57, 0xffb5 }, { 0x58, 0xffb6 }, { 0x59, 0xffb7 }, { 0x5B, 0xffb8 }, { 0x5C, 0xffb9 },
            { 0x7A, 0xffbe }, // F1
            { 0x78, 0xffbf }, // F2
            { 0x63, 0xffc0 }, // F3
            { 0x76, 0xffc1 }, // F4
            { 0x60, 0xffc2 }, // F5
            { 0x61, 0xffc3 }, // F6
            { 0x62, 0xffc4 }, // F7
            { 0x64, 0xffc5 }, // F8
            { 0x65, 0xffc6 }, // F9
            { 0x6D, 0xffc7 }, // F10
            { 0x67, 0xffc8 }, // F11
            { 0x6F, 0xffc9 }, // F12
            { 0x69, 0xffca }, // F13
            { 0x6B, 0xffcb }, // F14
            { 0x71, 0xffcc }, // F15
            { 0x6A, 0xffcd }, // F16
            { 0x40, 0xffce }, // F17
            { 0x4F, 0xffcf }, // F18
            { 0x50, 0xffd0 }, // F19
            { 0x5A, 0xffd1 }, // F20
            { 0x72, 0xff63 }, // Insert, where a Mac keyboard has Help
            { 0x73, 0xff50 }, // Home
            { 0x74, 0xff55 }, // Prior
            { 0x75, 0xffff }, // Delete (forward)
            { 0x77, 0xff57 }, // End
            { 0x79, 0xff56 }, // Next
            { 0x7B, 0xff51 }, // Left
            { 0x7C, 0xff53 }, // Right
            { 0x7D, 0xff54 }, // Down
            { 0x7E, 0xff52 }, // Up
        };
        return table;
    }

} // namespace

} // namespace X11Keys

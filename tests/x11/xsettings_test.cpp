/*
 * Builds X settings values byte by byte and checks what xsettingsString reads from them.
 * SettingsBlob starts with a 12-byte header, and each chained call appends one setting and
 * corrects the count in that header, so bytes() is a complete value at any point. The test then
 * damages such values at known offsets, which hold only while the header layout stays as it is.
 */
#include "platform/x11/xsettings.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

// An X settings value as a daemon writes it, in either byte order.
class SettingsBlob {
public:
    explicit SettingsBlob(bool bigEndian)
        : m_big(bigEndian)
    {
        // The first byte tells the reader the order of all numbers after it; three bytes of
        // padding bring the serial to offset 4 and the count to offset 8.
        m_bytes.append(char(bigEndian ? 1 : 0)).append(3, '\0');
        card32(7); // serial
        card32(0); // count, set as settings are added
    }

    SettingsBlob& integer(const QByteArray& name, quint32 value)
    {
        head(0, name);
        card32(value);
        return *this;
    }
    // The length written is that of the value without its padding, so the reader has to round it
    // up itself to find the next setting.
    SettingsBlob& string(const QByteArray& name, const QByteArray& value)
    {
        head(1, name);
        card32(quint32(value.size()));
        padded(value);
        return *this;
    }
    SettingsBlob& colour(const QByteArray& name)
    {
        head(2, name);
        m_bytes.append(8, '\x7f');
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    // The count is patched in place before anything is appended, because appending may move the
    // buffer that the pointer points into.
    void head(char type, const QByteArray& name)
    {
        ++m_count;
        uchar* count = reinterpret_cast<uchar*>(m_bytes.data() + 8);
        m_big ? qToBigEndian<quint32>(m_count, count) : qToLittleEndian<quint32>(m_count, count);
        m_bytes.append(type).append('\0');
        uchar length[2];
        m_big ? qToBigEndian<quint16>(quint16(name.size()), length)
              : qToLittleEndian<quint16>(quint16(name.size()), length);
        m_bytes.append(reinterpret_cast<const char*>(length), 2);
        padded(name);
        card32(3); // last change
    }
    void card32(quint32 v)
    {
        uchar b[4];
        m_big ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    // Fills up to a multiple of four: 13 bytes get 3 zeros, 10 get 2. The outer remainder turns 4
    // into 0 for a length such as 20.
    void padded(const QByteArray& b) { m_bytes.append(b).append((4 - b.size() % 4) % 4, '\0'); }

    bool m_big;
    quint32 m_count = 0;
    QByteArray m_bytes;
};

} // namespace

// The theme is found behind settings of every type, in both byte orders; a value cut short, an
// unknown type before it or a count larger than what is there gives nothing, never a read past it.
TEST(XSettings, TheIconThemeIsFoundBehindOtherSettingsAndNothingInAValueCutShort)
{
    for (bool big : { false, true }) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const QByteArray value = SettingsBlob(big)
                                     .integer("Net/DoubleClickTime", 400)
                                     .colour("Gtk/Colour")
                                     .string("Net/ThemeName", "Greybird")
                                     .string("Net/IconThemeName", "elementary-xfce-dark")
                                     .bytes();
        EXPECT_EQ(xsettingsString(value, "Net/IconThemeName"), QStringLiteral("elementary-xfce-dark"));
        EXPECT_EQ(xsettingsString(value, "Net/ThemeName"), QStringLiteral("Greybird"));
        EXPECT_EQ(xsettingsString(value, "Net/DoubleClickTime"), std::nullopt); // not a string
        EXPECT_EQ(xsettingsString(value, "Net/CursorThemeName"), std::nullopt);
        // The icon theme is the last setting and its 20-byte value has no padding, so each of
        // these cuts takes away part of it.
        for (qsizetype cut = 0; cut < value.size() - 1; ++cut) {
            EXPECT_EQ(xsettingsString(value.left(cut), "Net/IconThemeName"), std::nullopt) << cut;
        }
        QByteArray unknownType = SettingsBlob(big).string("Net/IconThemeName", "Adwaita").bytes();
        // Offset 12 is the type of the first setting, right behind the header.
        unknownType[12] = 9;
        EXPECT_EQ(xsettingsString(unknownType, "Net/IconThemeName"), std::nullopt);
        QByteArray tooMany = SettingsBlob(big).string("Net/IconThemeName", "Adwaita").bytes();
        // The low byte of the count is last in big-endian and first in little-endian order: 1
        // becomes 50. Asking for an absent name drives the reader past the one real setting.
        tooMany[big ? 11 : 8] = 50;
        EXPECT_EQ(xsettingsString(tooMany, "Net/Other"), std::nullopt);
    }
}

// Window properties as any X client may set them: read without undefined behaviour.
#include "platform/x11/x11_display.h"

#include <gtest/gtest.h>

TEST(X11Property, EmptyAndRaggedValuesReadAsWhatTheyHold)
{
    struct Case {
        const char* name;
        int format;
        QByteArray bytes;
        QList<quint32> words;
    };
    // The second case is five bytes: 01 00 00 00 makes the word 1 and the lone 02 is dropped. Its
    // length is given because the literal holds zero bytes.
    const Case cases[] = {
        { "empty 32-bit list", 32, {}, {} },
        { "cut-off word dropped", 32, QByteArray("\x01\x00\x00\x00\x02", 5), { 1 } },
        { "8-bit value is no list", 8, QByteArray("abcd"), {} },
    };
    for (const Case& c : cases) {
        XProperty p;
        p.type = 1;
        p.format = c.format;
        p.bytes = c.bytes;
        EXPECT_EQ(p.words(), c.words) << c.name;
    }
}

TEST(X11Property, IconsAreTakenOnlyWhole)
{
    EXPECT_TRUE(iconFromWords({}).isNull());
    EXPECT_TRUE(iconFromWords({ 2, 2, 0xff0000ff }).isNull()); // claims four pixels, holds one
    // In 32 bits this width times height wraps round to 1, which the two words left would seem to
    // satisfy.
    EXPECT_TRUE(iconFromWords({ 0xffffffff, 0xffffffff, 1, 2 }).isNull());
    // Two icons in a row, each its width, height and pixels: 1x1 with one green pixel, then 2x1
    // with two red ones.
    const QImage icon = iconFromWords({ 1, 1, 0xff00ff00, 2, 1, 0xffff0000, 0xffff0000 });
    ASSERT_EQ(icon.size(), QSize(2, 1)); // the larger, nearer 48
    EXPECT_EQ(icon.pixel(0, 0), 0xffff0000u);
}

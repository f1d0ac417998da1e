#include "main/core/drawn_symbol.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QPixmap>

namespace {

QImage drawn(const QString& name, int size = 32)
{
    return drawnSymbol(name, Qt::black).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) > 0x80 ? 1 : 0;
        }
    }
    return n;
}

} // namespace

// Every symbol the Start menu, the power menu and the tray name is drawn by the shell itself where
// the icon theme has none: something visible, and not the drawing of another symbol (a box or a
// dot for every name would tell the user nothing).
TEST(DrawnSymbol, EverySymbolTheShellNamesHasAVisibleDrawingOfItsOwn)
{
    const QStringList names { "system-shutdown", "system-lock-screen", "system-suspend", "system-log-out",
        "system-reboot", "system-run", "input-keyboard", "utilities-system-monitor", "view-grid",
        "preferences-system", "view-pin", "accessories-calculator", "web-browser",
        "preferences-system-windows", "wifi", "wifi.slash", "network", "speaker.slash", "speaker.wave.1.fill",
        "speaker.wave.2.fill", "speaker.wave.3.fill", "battery.100percent.bolt", "battery.100percent",
        "battery.75percent", "battery.50percent", "battery.25percent", "battery.0percent", "cup.and.saucer",
        "switch.2", "doc.on.clipboard", "camera.viewfinder", "sun.max.fill", "moon.stars.fill",
        "cloud.sun.fill", "cloud.moon.fill", "cloud.fill", "cloud.fog.fill", "cloud.drizzle.fill",
        "cloud.rain.fill", "cloud.snow.fill", "cloud.bolt.rain.fill" };
    QHash<QByteArray, QString> seen;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasDrawnSymbol(name));
        const QImage image = drawn(name);
        EXPECT_GT(opaquePixels(image), 40);
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << "drawn as " << seen.value(bytes).toStdString();
        seen.insert(bytes, name);
    }
}

// Drawn at the size asked for, in the colour asked for: sharp at a bar's 18 points and at 64.
TEST(DrawnSymbol, IsDrawnAtEverySizeInItsColour)
{
    for (int size : { 16, 18, 64 }) {
        const QImage image = drawnSymbol(QStringLiteral("system-shutdown"), QColor(255, 0, 0))
                                 .pixmap(size, size)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_GT(opaquePixels(image), size * size / 20) << size;
        bool red = false;
        for (int y = 0; y < size && !red; ++y) {
            for (int x = 0; x < size && !red; ++x) {
                const QRgb px = image.pixel(x, y);
                red = qAlpha(px) > 0x80 && qRed(px) > 200 && qGreen(px) < 40 && qBlue(px) < 40;
            }
        }
        EXPECT_TRUE(red) << size;
    }
    EXPECT_FALSE(hasDrawnSymbol(QStringLiteral("no-such-symbol")));
    EXPECT_GT(opaquePixels(drawn(QStringLiteral("no-such-symbol"))), 20); // a dot, never nothing
}

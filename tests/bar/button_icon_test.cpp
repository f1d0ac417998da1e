/*
 * Checks which picture the button icon code hands back for an application, and that callers can't
 * spoil it for each other. With the folder setting on, the Finder's identifier leads to a tinted
 * 256 by 256 picture made from the catalogue's icon. Otherwise the application's own picture comes
 * back, or a null image when there is none. Each test writes its settings, and adds the Finder's
 * picture where it needs one, before it asks for an icon.
 */
#include "main/bar/buttons/button_icon.h"

#include "main/core/settings.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

namespace {

const QString kFinderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");

// A two-tone picture: what a tint must change.
QImage finderPicture()
{
    // Grey fills rows 0 to 31 and blue the rest. The tinted icon is four times as large, so its
    // row 20 comes from row 5 (grey) and its row 200 from row 50 (blue).
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(qRgba(40, 120, 220, 255));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            image.setPixel(x, y, qRgba(150, 150, 150, 255));
        }
    }
    image.setPixel(0, 63, qRgba(0, 0, 0, 0)); // a see-through corner stays see-through
    return image;
}

QImage appPicture()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 255));
    return image;
}

class ButtonIconTest : public ::testing::Test {
protected:
    void SetUp() override { sim.install(); }

    void installFinder()
    {
        sim.catalogue().add(
            { kFinderPath, QStringLiteral("Finder"), QStringLiteral("com.apple.finder") }, finderPicture());
    }

    SimDesktop sim;
};

} // namespace

TEST_F(ButtonIconTest, FinderWithTheSettingOffShowsItsOwnIcon)
{
    installFinder();
    // The Finder's picture is in the catalogue, yet the picture passed in must win while the
    // setting is off.
    Settings::setFileManagerAsFolder(false);
    const QImage icon = appIcon(QStringLiteral("com.apple.finder"), appPicture());
    EXPECT_EQ(icon, appPicture());
}

TEST_F(ButtonIconTest, NoIdentifierAndNoFallbackGivesAnEmptyImage)
{
    Settings::setFileManagerAsFolder(true);
    EXPECT_TRUE(appIcon(std::nullopt, std::nullopt).isNull());
    // The setting is on here too: an identifier other than the Finder's gets its picture back
    // untinted.
    EXPECT_EQ(appIcon(QStringLiteral("com.example.mail"), appPicture()), appPicture());
}

TEST_F(ButtonIconTest, FinderWithTheSettingOnIsTintedInTheChosenColour)
{
    installFinder();
    Settings::setFileManagerAsFolder(true);
    Settings::setFileManagerColor(QColor::fromRgbF(0.1f, 0.7f, 0.2f));
    const QImage icon = appIcon(QStringLiteral("com.apple.finder"), appPicture());
    ASSERT_EQ(icon.size(), QSize(256, 256));
    // Both tones of the picture now lean to the colour: green above red and blue.
    for (const QPoint p : { QPoint(128, 20), QPoint(128, 200) }) {
        const QColor c = icon.pixelColor(p);
        EXPECT_GT(c.green(), c.red()) << p.x() << "," << p.y();
        EXPECT_GT(c.green(), c.blue()) << p.x() << "," << p.y();
    }
    // Light parts stay lighter than dark ones.
    EXPECT_GT(icon.pixelColor(128, 20).lightness(), icon.pixelColor(128, 200).lightness());
    // The see-through corner (0, 63) of the small picture lands at (0, 255), so the tint must keep
    // alpha.
    EXPECT_EQ(icon.pixelColor(0, 255).alpha(), 0);
}

TEST_F(ButtonIconTest, ColoursAgreeingToThreeDecimalsShareOneIcon)
{
    installFinder();
    // At three decimals 0.5001 and 0.4999 both become 0.500, while 0.52 stays apart as 0.520.
    const auto a = tintedFileManager(QColor::fromRgbF(0.5001f, 0.3f, 0.9f));
    const auto b = tintedFileManager(QColor::fromRgbF(0.4999f, 0.3f, 0.9f));
    const auto c = tintedFileManager(QColor::fromRgbF(0.52f, 0.3f, 0.9f));
    ASSERT_TRUE(a && b && c);
    // Equal cache keys mean one shared image, which is stricter than equal pixels.
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_NE(a->cacheKey(), c->cacheKey());
}

TEST_F(ButtonIconTest, ChangingAnIconLeavesTheNextOneAlone)
{
    installFinder();
    Settings::setFileManagerAsFolder(true);
    Settings::setFileManagerColor(QColor::fromRgbF(0.9f, 0.2f, 0.6f));
    QImage first = appIcon(QStringLiteral("com.apple.finder"), std::nullopt);
    // A deep copy, so painting over the first image can't alter the expected pixels.
    const QImage pristine = first.copy();
    first.fill(Qt::black);
    EXPECT_EQ(appIcon(QStringLiteral("com.apple.finder"), std::nullopt), pristine);

    QImage fallback = appPicture();
    QImage given = appIcon(QStringLiteral("com.example.mail"), fallback);
    given.fill(Qt::black);
    EXPECT_EQ(fallback, appPicture());
}

TEST_F(ButtonIconTest, WithoutAFileManagerIconTheAppsOwnIconShowsAndNothingIsCached)
{
    Settings::setFileManagerAsFolder(true);
    // No other test here uses this colour, so a tinted icon left from one of them could not answer
    // the first call.
    Settings::setFileManagerColor(QColor::fromRgbF(0.25f, 0.75f, 0.35f));
    EXPECT_EQ(appIcon(QStringLiteral("com.apple.finder"), appPicture()), appPicture());
    // Once there is an icon, the same colour tints it: the failure was not remembered.
    installFinder();
    EXPECT_EQ(appIcon(QStringLiteral("com.apple.finder"), appPicture()).size(), QSize(256, 256));
}

TEST_F(ButtonIconTest, InvalidColourTintsInTheSystemYellow)
{
    installFinder();
    const auto invalid = tintedFileManager(QColor());
    const auto yellow = tintedFileManager(Settings::systemYellow());
    ASSERT_TRUE(invalid && yellow);
    EXPECT_EQ(invalid->cacheKey(), yellow->cacheKey());
}

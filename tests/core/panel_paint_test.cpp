#include "main/core/panel_paint.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return most;
}

QImage painted(QSize size, const QColor& backdrop, const PanelLook& look, const QRegion& exposed)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter p(&image);
    paintPanel(p, image.rect(), look, exposed);
    return image;
}

} // namespace

// On a square window the panel is painted the quick way (one flat fill and four corners): what the
// user sees is the rounded panel drawn over the window's colour, whatever the size and colours.
TEST(PanelPaint, TheQuickWayLooksLikeTheRoundedPanelOverTheWindowColour)
{
    const struct {
        QSize size;
        QColor over;
        QColor under;
        int radius;
    } cases[] = {
        { { 460, 186 }, QColor(30, 30, 32, 235), QColor(239, 239, 239), 14 },
        { { 37, 29 }, QColor(240, 240, 242, 235), QColor(20, 20, 20), 14 },
        { { 221, 77 }, QColor(28, 28, 30, 235), QColor(12, 200, 40), 10 },
        { { 20, 20 }, QColor(30, 30, 30, 128), QColor(255, 255, 255), 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        const QRegion all(QRect(QPoint(0, 0), c.size));
        const QImage quick = painted(c.size, Qt::magenta, { c.over, c.radius, c.under }, all);
        const QImage drawn = painted(c.size, c.under, { c.over, c.radius, std::nullopt }, {});
        EXPECT_LE(largestDifference(quick, drawn), 1);
        // Outside the rounding: the window's colour.
        EXPECT_EQ(quick.pixelColor(0, 0), c.under);
    }
}

// On a window with an alpha channel (a compositor runs) the quick way leaves the corners clear and
// the inside the panel's own see-through colour: what one rounded path gives on a clear window.
TEST(PanelPaint, TheQuickWayOnASeeThroughWindowLeavesTheCornersClear)
{
    const struct {
        QSize size;
        QColor over;
        int radius;
    } cases[] = {
        { { 460, 186 }, QColor(30, 30, 32, 235), 12 },
        { { 37, 29 }, QColor(240, 240, 242, 235), 14 },
        { { 20, 20 }, QColor(30, 30, 30, 128), 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        auto paint = [&](const PanelLook& look, const QRegion& exposed) {
            QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            paintPanel(p, image.rect(), look, exposed);
            p.end();
            return image.convertToFormat(QImage::Format_ARGB32);
        };
        const QImage quick
            = paint({ c.over, c.radius, QColor(Qt::transparent) }, QRegion(QRect(QPoint(0, 0), c.size)));
        const QImage drawn = paint({ c.over, c.radius, std::nullopt }, {});
        int most = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                most = std::max(most, std::abs(qAlpha(quick.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
            }
        }
        EXPECT_LE(most, 1);
        EXPECT_LE(largestDifference(quick, drawn), 1);
        EXPECT_EQ(qAlpha(quick.pixel(0, 0)), 0);
        // The panel's own colour and alpha, to the rounding of premultiplied pixels.
        const QRgb middle = quick.pixel(c.size.width() / 2, c.size.height() / 2);
        EXPECT_EQ(qAlpha(middle), c.over.alpha());
        EXPECT_LE(std::abs(qBlue(middle) - c.over.blue()), 1);
        EXPECT_LE(std::abs(qRed(middle) - c.over.red()), 1);
    }
}

// Painted the quick way, a partial repaint touches only what it exposed.
TEST(PanelPaint, TheQuickWayPaintsOnlyWhatWasExposed)
{
    const QSize size(200, 100);
    const QRect exposed(150, 0, 50, 20); // the top right corner and a little of the inside
    const QImage image
        = painted(size, Qt::magenta, { QColor(30, 30, 32, 235), 14, QColor(239, 239, 239) }, exposed);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            ASSERT_EQ(image.pixelColor(x, y) == QColor(Qt::magenta), !exposed.contains(QPoint(x, y)))
                << x << "," << y;
        }
    }
    EXPECT_EQ(image.pixelColor(199, 0), QColor(239, 239, 239));
}

namespace {

// The application's look as the shell sets it at start, put back afterwards.
class ShellLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette();
        m_sheet = qApp->styleSheet();
        ShellLook::applyToApplication();
    }
    void TearDown() override
    {
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
    }

    // The share of a widget's pixels, as it draws itself, that are dark.
    static double darkShare(QWidget& w)
    {
        w.ensurePolished();
        const QImage shown = w.grab().toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                dark += qGray(shown.pixel(x, y)) < 90;
            }
        }
        return shown.isNull() ? 0 : double(dark) / (shown.width() * shown.height());
    }

private:
    QPalette m_palette;
    QString m_sheet;
};

} // namespace

// The widgets the shell opens over its dark bar are dark too, not the platform's light ones.
TEST_F(ShellLookTest, MenusCalendarScrollBarsSlidersAndToolTipsAreDark)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Pin to taskbar"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Close window"));
    menu.adjustSize();
    QCalendarWidget calendar;
    calendar.resize(320, 240);
    QScrollBar bar(Qt::Vertical);
    bar.resize(12, 200);
    bar.setRange(0, 100);
    QSlider slider(Qt::Horizontal);
    slider.resize(200, 24);
    struct Case {
        const char* name;
        QWidget* widget;
    };
    for (const Case& c : { Case { "menu", &menu }, Case { "calendar", &calendar },
             Case { "scroll bar", &bar }, Case { "slider", &slider } }) {
        EXPECT_GT(darkShare(*c.widget), 0.6) << c.name;
    }
    EXPECT_LT(qGray(QToolTip::palette().color(QPalette::ToolTipBase).rgb()), 90)
        << "tool tips are not yellow";
    EXPECT_LT(qGray(QApplication::palette().color(QPalette::Window).rgb()), 90) << "dialogs are dark";
}

// A slider that cannot be moved (the blur's, without a compositor) shows none of the accent colour
// that an enabled one fills its groove with.
TEST_F(ShellLookTest, ADisabledSliderShowsNoAccentColour)
{
    const auto accentPixels = [](QSlider& slider) {
        const QImage shown = slider.grab().toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                n += shown.pixelColor(x, y) == QColor(10, 132, 255);
            }
        }
        return n;
    };
    QSlider slider(Qt::Horizontal);
    slider.resize(200, 24);
    slider.setRange(0, 100);
    slider.setValue(100);
    slider.ensurePolished();
    EXPECT_GT(accentPixels(slider), 100);
    slider.setEnabled(false);
    EXPECT_EQ(accentPixels(slider), 0);
}

// An empty check box shows its frame on the dark window: light pixels where the box is.
TEST_F(ShellLookTest, AnEmptyCheckBoxShowsItsFrame)
{
    QCheckBox box(QStringLiteral(" "));
    box.ensurePolished();
    box.resize(box.sizeHint());
    const QImage shown = box.grab().toImage();
    int light = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            light += qGray(shown.pixel(x, y)) > 110;
        }
    }
    EXPECT_GT(light, 20);
}

/*
 * Chooses the image for an application's button and recolours the file manager's icon when the
 * settings ask for it. appIcon() tries the tinted icon first and falls back to the image it was
 * given, also when no icon could be found to tint. tintedFileManager() does the pixel work once
 * per colour and keeps the result in a cache shared by all callers.
 */
#include "main/bar/buttons/button_icon.h"

#include "main/core/bar_helpers.h"
#include "main/core/settings.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"

#include <QHash>

#include <algorithm>
#include <cmath>

QImage appIcon(const std::optional<QString>& bundleIdentifier, const std::optional<QImage>& fallback)
{
    if (bundleIdentifier && isFileManager(*bundleIdentifier) && Settings::fileManagerAsFolder()) {
        if (auto tinted = tintedFileManager(Settings::fileManagerColor())) {
            return tinted->copy();
        }
    }
    if (fallback) {
        return fallback->copy();
    }
    return QImage();
}

namespace {

// Filled once per colour, never emptied: the bar asks for icons on every rebuild.
QHash<QString, QImage>& finderCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// Takes the first installed file manager that yields an icon; one whose icon is null is passed
// over and the search goes on.
std::optional<QImage> fileManagerIcon()
{
    if (!hasPlatform() || !platform().appCatalogue) {
        return std::nullopt;
    }
    for (const InstalledApp& app : platform().appCatalogue->installedApplications()) {
        if (isFileManager(app.bundleIdentifier)) {
            QImage icon = platform().appCatalogue->icon(app.path);
            if (!icon.isNull()) {
                return icon;
            }
        }
    }
    return std::nullopt;
}

// The weights add up to 1, so a pure grey keeps its own level and white gives 1.
double luminance(double r, double g, double b)
{
    return 0.2125 * r + 0.7154 * g + 0.0721 * b;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// A monochrome tint at full intensity (an overlay of the pixel's luminance with the colour), then
// saturation 1.5, brightness +0.12 and contrast 1.1, as the platform's standard colour filters do.
QImage tint(const QImage& source, double red, double green, double blue)
{
    // The aspect ratio is ignored so that the result is exactly 256 by 256; an icon that is not
    // square gets stretched.
    QImage image = source.convertToFormat(QImage::Format_ARGB32)
                       .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double tone[3] = { red, green, blue };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const double lum = luminance(qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0);
            double c[3];
            for (int i = 0; i < 3; ++i) {
                // Dark pixels scale the colour down and light ones push it towards white: with a
                // tone of 1, lum 0.25 gives 0.5; with a tone of 0, lum 0.75 also gives 0.5. Both
                // formulas give the tone itself at lum 0.5, so there is no step between them.
                c[i] = lum < 0.5 ? 2 * lum * tone[i] : 1 - 2 * (1 - lum) * (1 - tone[i]);
            }
            const double grey = luminance(c[0], c[1], c[2]);
            for (double& v : c) {
                // Values may leave 0 to 1 here and are clamped only after the contrast step, which
                // turns around 0.5: 0.72 becomes 0.742.
                v = grey + (v - grey) * 1.5;
                v += 0.12;
                v = clamp01((v - 0.5) * 1.1 + 0.5);
            }
            line[x] = qRgba(qRound(c[0] * 255), qRound(c[1] * 255), qRound(c[2] * 255), qAlpha(px));
        }
    }
    return image;
}

} // namespace

std::optional<QImage> tintedFileManager(const QColor& colour)
{
    const QColor rgb = (colour.isValid() ? colour : Settings::systemYellow()).toRgb();
    const double red = rgb.redF(), green = rgb.greenF(), blue = rgb.blueF();
    // RGB 255, 214, 10 gives the key 1.000-0.839-0.039.
    const QString key = QString::asprintf("%.3f-%.3f-%.3f", red, green, blue);
    auto& cache = finderCache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const auto icon = fileManagerIcon();
    if (!icon) {
        return std::nullopt; // nothing cached: the next call tries again
    }
    QImage tinted = tint(*icon, red, green, blue);
    cache.insert(key, tinted);
    return tinted;
}

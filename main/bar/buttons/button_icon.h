#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

// The icon a bar button shows for an application: the file manager's icon tinted in
// Settings::fileManagerColor() when bundleIdentifier is the file manager's and
// Settings::fileManagerAsFolder() is on; otherwise the fallback (the application's own icon), or an empty
// image. The caller may change the image it gets: cached images are never touched.
QImage appIcon(const std::optional<QString>& bundleIdentifier, const std::optional<QImage>& fallback);

// The file manager's icon, 256 by 256, tinted in colour (an invalid colour counts as the system
// yellow); cached per colour agreeing to three decimals. Nothing when there is no icon to tint.
std::optional<QImage> tintedFileManager(const QColor& colour);

#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

class QWidget;

// The bar's look apart from what it shows: its background layers and the drawn stand-ins for the
// platform's symbol images.
namespace BarLook {

// The blur layer (a dark translucent fill where the platform has no blur) and the tint in the bar's
// colour, from the settings, as the bottom-most children of content.
void addBackground(QWidget* content);
// The background layers take the colours the settings now give; nothing moves.
void paintBackground(QWidget* content);
// The colour a background layer of content ("blur" or "tint") is drawn in; nothing without it.
std::optional<QColor> backgroundColour(const QWidget* content, const QString& layer);
// Stretches the background layers over content (after a resize) and keeps them at the bottom.
void fitBackground(QWidget* content);

QImage startSymbolImage(int side);
QImage magnifierImage(int side);
QImage taskViewImage(int side);
// The Start logo at a height: the "malvory-logo" resource, or the Start symbol.
QImage startLogo(double height);

} // namespace BarLook

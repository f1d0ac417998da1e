#pragma once

#include <QString>

class QLabel;
class QWidget;

// The pieces every page of the settings window is laid out with.
namespace SettingsRows {

// A section's title above its rows: small capitals in the placeholder colour.
QLabel* sectionHeader(const QString& text);
// A control with its label on the left, right-aligned in a column labelWidth wide (no label for an
// empty text); the texts are localised.
QWidget* labelledRow(const QString& text, QWidget* control, int labelWidth);

} // namespace SettingsRows

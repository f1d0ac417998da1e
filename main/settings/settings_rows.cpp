#include "main/settings/settings_rows.h"

#include "main/core/localization.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace SettingsRows {

QLabel* sectionHeader(const QString& text)
{
    auto* label = new QLabel(L(text).toUpper());
    QFont font = label->font();
    // 10 points beside a 13-point system font: the same proportion of this desktop's font.
    font.setPointSizeF(font.pointSizeF() * 10 / 13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* labelledRow(const QString& text, QWidget* control, int labelWidth)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(text.isEmpty() ? QString() : L(text));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    layout->addWidget(control);
    layout->addStretch();
    return row;
}

} // namespace SettingsRows

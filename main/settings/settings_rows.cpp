#include "main/settings/settings_rows.h"

#include "main/core/localization.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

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
    label->setTextFormat(Qt::PlainText);
    // A text longer than the column goes on over more lines rather than being cut.
    label->setWordWrap(true);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    layout->addWidget(control);
    layout->addStretch();
    return row;
}

int labelColumn(const QStringList& texts, int least)
{
    const QFontMetrics metrics(QApplication::font("QLabel"));
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(L(text)));
    }
    // One pixel more than the text: a label is never given less than its text's whole advance.
    return std::clamp(widest + 1, least, least * 3 / 2);
}

} // namespace SettingsRows

ColourWell::ColourWell(const QColor& colour, QWidget* parent)
    : QPushButton(parent)
    , m_colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColourWell::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

QSize ColourWell::sizeHint() const
{
    // As tall as a line of the page's text with a little room, a well of about two to one.
    const int h = fontMetrics().height() + 8;
    return { std::max(44, 2 * h), h };
}

void ColourWell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect();
    // The frame brightens under the pointer and while held, the colour itself never changes: the
    // style's button would shade it (Fusion draws a gradient from it).
    const QColor frame = palette().color(isDown() || underMouse() ? QPalette::Highlight : QPalette::Light);
    p.fillRect(outer, frame);
    p.fillRect(outer.adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
    p.fillRect(outer.adjusted(3, 3, -3, -3), QColor(m_colour.rgb()));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(outer.adjusted(1, 1, -2, -2));
    }
}

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // Narrower than its text where the page must be (a plain check box never is), and then taller
    // than one line (a plain check box is held at one).
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::textLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // Narrow enough for any page, never narrower than its longest word.
    int longest = 0;
    for (const QString& word : text().split(u' ', Qt::SkipEmptyParts)) {
        longest = std::max(longest, fontMetrics().horizontalAdvance(word));
    }
    const int line = std::max(longest, std::min(fontMetrics().horizontalAdvance(text()), 240));
    return { textLeft() + line + 2, sizeHint().height() };
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const QSize line = sizeHint();
    if (width >= line.width()) {
        return line.height();
    }
    const QRect wrapped = fontMetrics().boundingRect(
        QRect(0, 0, std::max(1, width - textLeft() - 2), 1 << 20), Qt::TextWordWrap, text());
    return line.height() - fontMetrics().height() + wrapped.height();
}

void WrappingCheckBox::paintEvent(QPaintEvent* event)
{
    if (width() >= sizeHint().width()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line, the text wrapped right of it.
    const int lineHeight = sizeHint().height();
    QStyleOptionButton box = option;
    box.rect = QRect(0, 0, width(), lineHeight);
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    const int top = (lineHeight - fontMetrics().height()) / 2;
    const QRect textRect(textLeft(), top, width() - textLeft() - 2, height() - top);
    p.drawItemText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, palette(), isEnabled(), text(),
        QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = textRect.adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

#pragma once

#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// A colour well: a button that shows the colour it holds, exactly that colour, inside a thin frame.
class ColourWell : public QPushButton {
public:
    explicit ColourWell(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

// A check box whose text goes on over more lines where the page is narrower than the text, rather
// than being cut: one line where there is room, as a plain check box draws it.
class WrappingCheckBox : public QCheckBox {
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    // Where the text starts, right of the box.
    int textLeft() const;
};

// The pieces every page of the settings window is laid out with.
namespace SettingsRows {

// A section's title above its rows: small capitals in the placeholder colour.
QLabel* sectionHeader(const QString& text);
// A control with its label on the left, right-aligned in a column labelWidth wide (no label for an
// empty text); the texts are localised. A label longer than the column goes on over more lines.
QWidget* labelledRow(const QString& text, QWidget* control, int labelWidth);
// The width of a column of these labels (English texts, localised here) in this desktop's font: as
// wide as the widest, at least least, at most half as wide again (longer ones wrap).
int labelColumn(const QStringList& texts, int least);

} // namespace SettingsRows

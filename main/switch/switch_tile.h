#pragma once

#include "main/core/window_model.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

// One tile of the switcher's panel: a window or an application, in one of three styles (0
// previews, 1 app icons, 2 titles) at a size step -1...2. Texts are shown as plain text: they are
// other programs' titles and names. A tile is made once per style, size and theme and shown again
// with new content at the next opening.
class SwitchTile : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int w = 0;
        int h = 0;
        int img = 0;
        int gap = 0;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    static Metrics metrics(int style, int preset);
    // The text under a window tile, with its state ("(minimized)", "(Desktop 3)"...).
    static QString label(const WinItem& item);

    SwitchTile(int style, int preset, bool dark, QWidget* parent = nullptr);
    SwitchTile(const QString& label, const QImage& icon, int style, int preset, bool dark,
        std::optional<int> number, bool closable, QWidget* parent = nullptr);

    // What the tile shows; the icon also stands in for a thumbnail until one comes.
    void setContent(const QString& label, const QImage& icon, std::optional<int> number, bool closable);
    void setImage(const QImage& image);
    // An image already fitted to imageBox(), as fitted() makes it.
    void setFitted(const QPixmap& image);
    QSize imageBox() const { return m_image->size(); }
    // The image scaled down (never up) into box at the screen's pixel ratio, its aspect kept.
    static QPixmap fitted(const QImage& image, QSize box, qreal ratio);
    int style() const { return m_style; }
    int preset() const { return m_preset; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString text() const;
    bool dark() const { return m_dark; }
    QLabel* imageView() const { return m_image; }

    std::function<void()> onPick;
    std::function<void()> onClose;
    std::function<void()> onDragOver;
    std::function<bool(const QStringList&)> onDrop;
    std::function<void()> onEnter;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    static constexpr int closeSide = 18;
    static QStringList files(const QMimeData* data);
    static QPixmap background(QSize size, int radius, bool dark, bool selected, const QColor& accent);
    void layOutTexts();
    QLabel* m_label = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_small = nullptr;
    QLabel* m_number = nullptr;
    QFont m_labelFont;
    QFont m_numberFont;
    QStaticText m_labelText;
    QStaticText m_numberText;
    QRect m_imageRect;
    QRect m_smallRect;
    QRect m_closeRect;
    QRect m_labelRect; // the label's room before the number takes its part
    QRect m_labelDrawn;
    QRect m_numberRect;
    QPoint m_numberAt;
    bool m_closable = false;
    bool m_dark = false;
    int m_style = 0;
    int m_preset = 0;
    bool m_selected = false;
    int m_radius = 8;
    int m_imageSide = 0;
};

#pragma once

#include "main/bar/previews/hover_view.h"
#include "main/core/window_model.h"

#include <functional>

class QLabel;
class QToolButton;

// One 220 x 170 tile of the hover strip for one window: the application's small icon, the title,
// a close button and a large image, first the application's icon, later the window's image.
class PreviewTile : public HoverView {
    Q_OBJECT
public:
    static constexpr int width = 220;
    static constexpr int height = 170;

    explicit PreviewTile(WinItemRef item, QWidget* parent = nullptr);

    const WinItemRef& item() const { return m_item; }
    QLabel* imageView() const { return m_image; }
    QString title() const;
    // The background's opacity now: 0.14 for the focused window, 0.06 for others, 0.22 hovered.
    double backgroundAlpha() const { return m_alpha; }

    void setImage(const QImage& image);
    void closeClicked();

    // A left click; the close button or a middle click (when that setting is on).
    std::function<void()> onPick;
    std::function<void()> onClose;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    WinItemRef m_item;
    QLabel* m_title = nullptr;
    QLabel* m_image = nullptr;
    QToolButton* m_close = nullptr;
    double m_baseAlpha = 0.06;
    double m_alpha = 0.06;
};

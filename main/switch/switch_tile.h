#pragma once

#include "main/core/window_model.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;
class QToolButton;

// One tile of the switcher's panel: a window or an application, in one of three styles (0
// previews, 1 app icons, 2 titles) at a size step -1...2. Texts are shown as plain text: they are
// other programs' titles and names.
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

    SwitchTile(const QString& label, const QImage& icon, int style, int preset, bool dark,
        std::optional<int> number, bool closable, QWidget* parent = nullptr);

    void setImage(const QImage& image);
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

private:
    static QStringList files(const QMimeData* data);
    QLabel* m_label = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_number = nullptr;
    QToolButton* m_close = nullptr;
    bool m_dark = false;
    bool m_selected = false;
    int m_radius = 8;
    int m_imageSide = 0;
};

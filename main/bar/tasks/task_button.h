#pragma once

#include "main/bar/buttons/bar_button.h"
#include "main/bar/previews/preview.h"
#include "main/bar/tasks/window_scan.h"
#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <optional>

class TaskHost;

// A badge: white bold text on a rounded colour, at least 13 square; a text longer than three
// characters shows as "99+". The caller places it.
QLabel* makeBadge(const QString& text, const QColor& colour, QWidget* parent);

// The bar's button of one running application, or of one of its windows when the bar does not
// group. Its look is fixed when it is made; the renderer makes a new one when the look changes
// and otherwise hands it the windows again with update().
class TaskButton : public BarButton, public PreviewAnchor {
    Q_OBJECT
public:
    // host: the bar the button belongs to; none for a button on its own.
    TaskButton(const QList<WinItemRef>& items, double width, std::shared_ptr<TaskHost> host,
        const std::optional<QString>& badge, bool flashing);
    ~TaskButton() override;

    const QList<WinItemRef>& items() const { return m_items; }
    QWidget* anchorWidget() override { return this; }
    QList<WinItemRef> previewItems() const override { return m_items; }
    AppRef app() const;
    QString orderKey() const override;
    const std::optional<QString>& badge() const { return m_badge; }
    // The bar, while it is there.
    TaskHost* host() const;

    using QWidget::update;
    // New windows for a reused button: the title shown, tool tip and transparency follow them, and
    // the icon when it was still being read.
    void update(const QList<WinItemRef>& items);
    // The application's icon, when the button was drawn without it and the read has arrived.
    void takeArrivedIcon();
    // Draws the application's icon as the bar's icons now have it: after they forgot it (it
    // changed), drawn without until the new read arrives.
    void reloadIcon();
    // The windows' attention flash runs until end on the scheduler's clock (none: it does not run),
    // on top of the flash the button was made with. Changes the look in place.
    void flashUntil(std::optional<double> end);

    void clicked() override;
    // The window list's entry at index was chosen.
    void pick(int index);
    void closeWindows();
    void togglePin();
    void quitApp();
    // The context menu, built anew; the caller owns it.
    QMenu* buildContextMenu();
    // The window list last popped up by a click, while it exists.
    QMenu* windowMenu() const { return m_windowMenu; }

    // The look, as drawn.
    bool isFocusedLook() const { return m_focused; }
    double indicatorWidth() const { return m_focused ? 16 : 6; }
    QColor indicatorColour() const;
    QLabel* windowCountBadge() const { return m_countBadge; }
    QLabel* notificationBadge() const { return m_noteBadge; }
    bool isFlashingLook() const { return m_flashTimer.has_value(); }
    bool dropHighlight() const { return m_dropBorder; }
    // The row kept this button through a rebuild because files were held over it: it is drawn
    // afresh once the drag ends.
    void holdForDrop() { m_heldForDrop = true; }

protected:
    void leftPress() override;
    void reordered() override;
    void rightPress(QMouseEvent* event) override;
    void otherPress(QMouseEvent* event) override;
    void paintOver(QPainter& p) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTip();
    void showTitle();
    void showIcon();
    void placeBadges();
    std::optional<QString> bundlePath() const;
    // Starts, steps or stops the flash as it should be now.
    void stepFlash();

    QList<WinItemRef> m_items;
    std::optional<QString> m_badge;
    std::shared_ptr<TaskHost> m_host;
    bool m_focused = false;
    bool m_allMinimized = false;
    bool m_dropBorder = false;
    bool m_heldForDrop = false;
    void dragEnded();
    bool m_iconWaits = false;
    QLabel* m_countBadge = nullptr;
    QLabel* m_noteBadge = nullptr;
    // The flash: one it was made with (a badge that rose), and the windows' own until an end.
    bool m_madeFlashing = false;
    std::optional<double> m_attentionEnd;
    std::optional<TimerId> m_flashTimer;
    double m_flashStart = 0;
    QColor m_restBackground = Qt::transparent;
    QPointer<QMenu> m_windowMenu;
};

#pragma once

#include "main/bar/buttons/bar_button.h"
#include "main/bar/tasks/window_scan.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QMenu;
class TaskHost;

// The button at the end of a full task row: its click lists the windows and pinned applications
// that did not fit, and choosing one brings that window forward or starts that application.
class MoreButton : public BarButton {
    Q_OBJECT
public:
    MoreButton(const QList<WinItemRef>& items, const QStringList& pins, double width,
        std::shared_ptr<TaskHost> host);

    const QList<WinItemRef>& items() const { return m_items; }
    const QStringList& pins() const { return m_pins; }
    QString orderKey() const override { return {}; }

    void clicked() override;
    // The list, built anew; the caller owns it. Windows first, then the pinned applications.
    QMenu* buildMenu();
    // The list last popped up by a click, while it exists.
    QMenu* menu() const { return m_menu; }

private:
    QList<WinItemRef> m_items;
    QStringList m_pins;
    std::shared_ptr<TaskHost> m_host;
    QPointer<QMenu> m_menu;
};

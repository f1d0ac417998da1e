/*
 * Builds the button that stands for what the task row could not fit. It holds copies of the
 * windows and pin paths given at construction, and a click makes a fresh menu from them. Choosing
 * a window goes through WindowActions and then asks the host to refresh; choosing a pin goes to
 * the host alone.
 */
#include "main/bar/tasks/more_button.h"

#include "main/bar/tasks/task_host.h"
#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/core/window_actions.h"
#include "main/core/window_model.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"

#include <QMenu>
#include <QPainter>

namespace {

// Three dots a quarter of the side apart: at side 24 the centres are at 6, 12 and 18 and the
// radius is 2.
QImage moreSymbol(int side)
{
    return drawnSymbol(side, [side](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double r = side / 12.0;
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(QPointF(side * (0.25 + 0.25 * i), side / 2.0), r, r);
        }
    });
}

} // namespace

MoreButton::MoreButton(
    const QList<WinItemRef>& items, const QStringList& pins, double width, std::shared_ptr<TaskHost> host)
    : m_items(items)
    , m_pins(pins)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("moreButton"));
    setFixedSize(int(width), int(barHeight() - 4));
    const int side = int(width) - 6;
    setIcon(moreSymbol(side), side);
    setToolTip(L(QStringLiteral("More windows")));
}

QMenu* MoreButton::buildMenu()
{
    auto* menu = new QMenu(this);
    QPointer<MoreButton> self(this);
    for (const WinItemRef& item : m_items) {
        QString text = menuText(item->title);
        // The application's name goes in front unless it equals the title: "Editor — notes.txt",
        // but plain "Editor" for a window titled "Editor".
        if (item->app && item->app->localizedName() && *item->app->localizedName() != item->title) {
            text = menuText(*item->app->localizedName()) + QStringLiteral(" — ") + text;
        }
        if (item->minimized) {
            text += QStringLiteral("  ") + L(QStringLiteral("(minimized)"));
        }
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(item->focused);
        // The action holds its own reference to the window. The button is looked at again only
        // after the pick, in case it was deleted meanwhile.
        connect(action, &QAction::triggered, this, [self, item] {
            WindowActions::shared().pick(item);
            if (self && self->m_host && self->m_host->present()) {
                self->m_host->refreshSoon();
            }
        });
    }
    if (!m_items.isEmpty() && !m_pins.isEmpty()) {
        menu->addSeparator();
    }
    for (const QString& path : m_pins) {
        // Captured by value, so the host lives at least as long as the action that may call it.
        const std::shared_ptr<TaskHost> host = m_host;
        connect(menu->addAction(menuText(host ? host->pinName(path) : path)), &QAction::triggered, this,
            [host, path] {
                if (host) {
                    host->launchPin(path);
                }
            });
    }
    return menu;
}

void MoreButton::clicked()
{
    QMenu* menu = buildMenu();
    m_menu = menu;
    showButtonMenu(menu, this);
}

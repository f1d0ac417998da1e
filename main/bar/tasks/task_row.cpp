#include "main/bar/tasks/task_row.h"

#include "main/bar/bar_layout.h"
#include "main/bar/bar_manager.h"
#include "main/bar/pins.h"
#include "main/bar/taskbar.h"
#include "main/bar/tasks/badges.h"
#include "main/bar/tasks/more_button.h"
#include "main/bar/tasks/render_plan.h"
#include "main/bar/tasks/task_button.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"

#include <QLabel>

void removeArranged(QHBoxLayout* layout, QWidget* view)
{
    layout->removeWidget(view);
    view->hide();
    view->deleteLater();
}

QList<QWidget*> arrangedIn(const QHBoxLayout* layout)
{
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget()) {
            out.append(w);
        }
    }
    return out;
}

TaskRow::TaskRow(Taskbar* bar, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(taskRowSpacing));
}

QList<QWidget*> TaskRow::arranged() const
{
    return arrangedIn(m_layout);
}

std::function<void()> TaskRow::reloadPins() const
{
    QPointer<Taskbar> bar(m_bar);
    return [bar] {
        if (bar) {
            bar->reloadPins();
        }
    };
}

bool TaskRow::render(const QList<WinItemRef>& windows, QString& lastSignature)
{
    RenderInputs in;
    in.groupByApp = Settings::groupByApp();
    in.showTitles = Settings::showTitles();
    in.badgesOn = Settings::badges();
    in.flashOn = Settings::attentionFlash();
    in.iconSize = Settings::iconSize();
    in.barWidth = m_bar->panel()->frame().width();
    in.rowRoom = m_bar->taskRowRoom();
    in.pins = Pins::all();
    in.appOrder = Settings::appOrder();
    BarManager* manager = m_bar->manager();
    in.badges = manager->badges();
    for (const WinItemRef& item : windows) {
        const QString key = appKey(item->app);
        if (manager->isFlashing(key)) {
            in.flashing.insert(key);
        }
    }

    const auto groups = groupWindows(windows, in.groupByApp);
    const QString signature = renderSignature(windows, groups, in);
    if (signature == lastSignature) {
        return false;
    }
    lastSignature = signature;
    ++m_rebuilds;
    // Only a rebuild asks which pins are applications: that may read the disk, and the heartbeat
    // renders every 0.7 s.
    for (const QString& path : std::as_const(in.pins)) {
        if (manager->pins().isApp(path)) {
            in.pinnedApps.append(path);
        }
    }
    AppCatalogue* catalogue = manager->pins().catalogue();
    for (const QString& path : std::as_const(in.pinnedApps)) {
        const auto app = catalogue ? catalogue->application(path) : std::nullopt;
        if (app && !app->bundleIdentifier.isEmpty()) {
            in.pinIdentifiers.insert(path, app->bundleIdentifier);
        }
        in.pinOrderKeys.insert(path, manager->pins().orderKey(path));
    }

    QHash<QString, QPointer<QWidget>> fresh;
    QList<QWidget*> views;
    for (const RenderEntry& entry : planRender(groups, in)) {
        QWidget* view = viewFor(entry, fresh);
        if (!views.contains(view)) {
            views.append(view);
        }
    }
    // Views of the last rebuild that are neither kept nor shown go, later: one of them may be the
    // button whose click led here.
    for (const QPointer<QWidget>& old : std::as_const(m_iconCache)) {
        if (old && !views.contains(old.data()) && m_layout->indexOf(old.data()) < 0) {
            old->deleteLater();
        }
    }
    m_iconCache = fresh;

    for (QWidget* arranged : arranged()) {
        if (!views.contains(arranged)) {
            removeArranged(m_layout, arranged);
        }
    }
    for (int i = 0; i < views.size(); ++i) {
        QLayoutItem* at = m_layout->itemAt(i);
        if (at && at->widget() == views[i]) {
            continue;
        }
        if (m_layout->indexOf(views[i]) >= 0) {
            m_layout->removeWidget(views[i]);
        }
        m_layout->insertWidget(i, views[i], 0, Qt::AlignVCenter);
        views[i]->show();
    }
    m_buttonOf.clear();
    m_keyOf.clear();
    for (auto it = m_iconCache.cbegin(); it != m_iconCache.cend(); ++it) {
        m_keyOf.insert(it.value().data(), it.key());
    }
    for (QWidget* view : std::as_const(views)) {
        if (auto* button = qobject_cast<TaskButton*>(view)) {
            for (const WinItemRef& item : button->items()) {
                m_buttonOf.insert(item->el, button);
            }
            // A window's flash is not part of the look a button is kept for: a new button takes it
            // up where the old one was.
            button->flashUntil(manager->attentionEnd(button->items()));
        }
    }
    return true;
}

void TaskRow::showAttention(const AxElement& window)
{
    if (TaskButton* button = m_buttonOf.value(window)) {
        button->flashUntil(m_bar->manager()->attentionEnd(button->items()));
    }
}

bool TaskRow::replaceWindow(const WinItemRef& fresh)
{
    TaskButton* button = m_buttonOf.value(fresh->el);
    if (!button) {
        return false;
    }
    QList<WinItemRef> items = button->items();
    QString oldTitle;
    for (WinItemRef& item : items) {
        if (item->el == fresh->el) {
            oldTitle = item->title;
            item = fresh;
        }
    }
    // The view stays filed under the key a rebuild would give it now, so that the next rebuild
    // keeps it rather than making it again. A single window's key ends with its title.
    if (const QString key = m_keyOf.value(button);
        items.size() == 1 && !key.isEmpty() && key.endsWith(oldTitle)) {
        const QString now = key.chopped(oldTitle.size()) + fresh->title;
        m_iconCache.remove(key);
        m_iconCache.insert(now, button);
        m_keyOf.insert(button, now);
    }
    button->update(items);
    return true;
}

void TaskRow::reloadIcons(const AppRef& app)
{
    for (QWidget* view : arranged()) {
        if (auto* button = qobject_cast<TaskButton*>(view); button && button->app() == app) {
            button->reloadIcon();
        }
    }
}

QWidget* TaskRow::viewFor(const RenderEntry& entry, QHash<QString, QPointer<QWidget>>& fresh)
{
    const QPointer<QWidget> old = m_iconCache.value(entry.cacheKey);
    if (entry.kind == RenderEntry::Kind::Pin) {
        auto* button = qobject_cast<PinButton*>(old.data());
        if (!button) {
            button = new PinButton(entry.pinPath, m_bar->manager()->pins(), this);
        }
        button->onChange = reloadPins();
        fresh.insert(entry.cacheKey, button);
        return button;
    }
    if (entry.kind == RenderEntry::Kind::More) {
        auto* button = qobject_cast<MoreButton*>(old.data());
        if (!button) {
            button = new MoreButton(entry.items, entry.morePins, entry.width, m_bar);
            button->setParent(this);
        }
        fresh.insert(entry.cacheKey, button);
        return button;
    }
    if (auto* button = qobject_cast<TaskButton*>(old.data()); button && !fresh.contains(entry.cacheKey)) {
        button->update(entry.items);
        fresh.insert(entry.cacheKey, button);
        return button;
    }
    // Files held over a button raise its window, which changes the button's key: the button under
    // the drag is kept for its application, or the drop would reach a button that has gone.
    if (!entry.items.isEmpty()) {
        for (const QPointer<QWidget>& cached : std::as_const(m_iconCache)) {
            auto* held = qobject_cast<TaskButton*>(cached.data());
            if (held && held->dropHighlight() && held->app() == entry.items.first()->app
                && !fresh.values().contains(cached)) {
                // Filed under a key no rebuild gives, so that the redraw after the drag makes
                // the button its new key calls for.
                held->update(entry.items);
                held->holdForDrop();
                fresh.insert(QStringLiteral("drop|") + entry.cacheKey, held);
                return held;
            }
        }
    }
    auto* button = new TaskButton(entry.items, entry.width, m_bar, entry.badge, entry.flashing);
    button->setParent(this);
    if (!fresh.contains(entry.cacheKey)) {
        fresh.insert(entry.cacheKey, button);
    }
    return button;
}

bool TaskRow::showNoPermission(QString& lastSignature)
{
    if (lastSignature == QLatin1String("noperm")) {
        return false;
    }
    lastSignature = QStringLiteral("noperm");
    m_iconCache.clear();
    m_buttonOf.clear();
    m_keyOf.clear();
    for (QWidget* view : arranged()) {
        removeArranged(m_layout, view);
    }
    auto* hint = new QLabel(
        L(QStringLiteral("Allow Malvory in System Settings → Privacy & Security → Accessibility")), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setObjectName(QStringLiteral("permissionHint"));
    hint->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(BarColors::yellow().name()));
    m_layout->addWidget(hint, 0, Qt::AlignVCenter);
    hint->show();
    return true;
}

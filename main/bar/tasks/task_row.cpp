#include "main/bar/tasks/task_row.h"

#include "main/bar/buttons/button_widths.h"
#include "main/bar/tasks/more_button.h"
#include "main/bar/tasks/task_button.h"
#include "main/bar/tasks/task_host.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "platform/port/app_catalogue.h"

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

TaskRow::TaskRow(std::shared_ptr<TaskHost> host, QWidget* parent)
    : QWidget(parent)
    , m_host(std::move(host))
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(taskRowSpacing));
}

TaskRow::~TaskRow() = default;

QList<QWidget*> TaskRow::arranged() const
{
    return arrangedIn(m_layout);
}

bool TaskRow::render(const QList<WinItemRef>& windows, QString& lastSignature)
{
    RenderInputs in;
    in.groupByApp = Settings::groupByApp();
    in.showTitles = Settings::showTitles();
    in.badgesOn = Settings::badges();
    in.flashOn = Settings::attentionFlash();
    in.iconSize = Settings::iconSize();
    in.barWidth = m_host->barWidth();
    in.rowRoom = m_host->rowRoom();
    in.pins = m_host->pins();
    in.appOrder = Settings::appOrder();
    in.badges = m_host->badges();
    for (const WinItemRef& item : windows) {
        const QString key = appKey(item->app);
        if (m_host->isFlashing(key)) {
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
        if (m_host->isAppPin(path)) {
            in.pinnedApps.append(path);
        }
    }
    AppCatalogue* catalogue = m_host->catalogue();
    for (const QString& path : std::as_const(in.pinnedApps)) {
        const auto app = catalogue ? catalogue->application(path) : std::nullopt;
        if (app && !app->bundleIdentifier.isEmpty()) {
            in.pinIdentifiers.insert(path, app->bundleIdentifier);
        }
        in.pinOrderKeys.insert(path, m_host->pinOrderKey(path));
    }

    KeptViews fresh;
    QList<QWidget*> views;
    for (const RenderEntry& entry : planRender(groups, in)) {
        QWidget* view = viewFor(entry, fresh);
        if (!views.contains(view)) {
            views.append(view);
        }
    }
    // Views of the last rebuild that are neither kept nor shown go, later: one of them may be the
    // button whose click led here.
    for (const Kept& old : std::as_const(m_kept)) {
        if (old.view && !views.contains(old.view.data()) && m_layout->indexOf(old.view.data()) < 0) {
            old.view->deleteLater();
        }
    }
    m_kept = fresh;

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
    for (QWidget* view : std::as_const(views)) {
        if (auto* button = qobject_cast<TaskButton*>(view)) {
            for (const WinItemRef& item : button->items()) {
                m_buttonOf.insert(item->el, button);
            }
            // A window's flash is not part of the look a button is kept for: a new button takes it
            // up where the old one was.
            button->flashUntil(m_host->attentionEnd(button->items()));
        }
    }
    return true;
}

void TaskRow::forgetViews()
{
    m_kept.clear();
    m_buttonOf.clear();
}

void TaskRow::showAttention(const AxElement& window)
{
    if (TaskButton* button = m_buttonOf.value(window)) {
        button->flashUntil(m_host->attentionEnd(button->items()));
    }
}

bool TaskRow::replaceWindow(const WinItemRef& fresh)
{
    TaskButton* button = m_buttonOf.value(fresh->el);
    if (!button) {
        return false;
    }
    QList<WinItemRef> items = button->items();
    for (WinItemRef& item : items) {
        if (item->el == fresh->el) {
            item = fresh;
        }
    }
    // The view keeps the look a rebuild would give it now, so that the next rebuild keeps it
    // rather than making it again: a single window's button shows that window's title.
    if (auto kept = m_kept.find(button); kept != m_kept.end() && items.size() == 1 && kept->look.title) {
        kept->look.title = fresh->title;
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

QWidget* TaskRow::keptFor(const RenderEntry& entry, const KeptViews& fresh) const
{
    // A task button is found by its first window, a pin's or the More button by its look.
    QWidget* view = nullptr;
    if (entry.kind == RenderEntry::Kind::Task) {
        view = entry.items.isEmpty() ? nullptr : m_buttonOf.value(entry.items.first()->el).data();
    } else {
        for (const Kept& kept : m_kept) {
            if (kept.view && kept.look == entry.look) {
                view = kept.view.data();
                break;
            }
        }
    }
    const auto kept = m_kept.constFind(view);
    if (!view || kept == m_kept.cend() || kept->look != entry.look || fresh.contains(view)) {
        return nullptr;
    }
    return view;
}

QWidget* TaskRow::viewFor(const RenderEntry& entry, KeptViews& fresh)
{
    QWidget* old = keptFor(entry, fresh);
    if (entry.kind == RenderEntry::Kind::Pin) {
        QWidget* button = m_host->pinButton(entry.pinPath, old, this);
        fresh.insert(button, { button, entry.look });
        return button;
    }
    if (entry.kind == RenderEntry::Kind::More) {
        auto* button = qobject_cast<MoreButton*>(old);
        if (!button) {
            button = new MoreButton(entry.items, entry.morePins, entry.width, m_host);
            button->setParent(this);
        }
        fresh.insert(button, { button, entry.look });
        return button;
    }
    if (auto* button = qobject_cast<TaskButton*>(old)) {
        button->update(entry.items);
        fresh.insert(button, { button, entry.look });
        return button;
    }
    // Files held over a button raise its window, which changes the button's look: the button under
    // the drag is kept for its application, or the drop would reach a button that has gone.
    if (!entry.items.isEmpty()) {
        for (const Kept& kept : std::as_const(m_kept)) {
            auto* held = qobject_cast<TaskButton*>(kept.view.data());
            if (held && held->dropHighlight() && held->app() == entry.items.first()->app
                && !fresh.contains(held)) {
                // Kept under a look no rebuild gives, so that the redraw after the drag makes the
                // button its new look calls for.
                held->update(entry.items);
                held->holdForDrop();
                RenderEntry::Look look = entry.look;
                look.held = true;
                fresh.insert(held, { held, look });
                return held;
            }
        }
    }
    auto* button = new TaskButton(entry.items, entry.width, m_host, entry.badge, entry.flashing);
    button->setParent(this);
    fresh.insert(button, { button, entry.look });
    return button;
}

bool TaskRow::showNoPermission(QString& lastSignature)
{
    if (lastSignature == QLatin1String("noperm")) {
        return false;
    }
    lastSignature = QStringLiteral("noperm");
    m_kept.clear();
    m_buttonOf.clear();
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

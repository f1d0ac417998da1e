#pragma once

#include "main/bar/tasks/render_plan.h"
#include "main/core/window_model.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class TaskButton;
class TaskHost;

// The views arranged in a row, left to right.
QList<QWidget*> arrangedIn(const QHBoxLayout* layout);
// Takes a view out of its row; deleted later, as a click on it may be what led here.
void removeArranged(QHBoxLayout* layout, QWidget* view);

// The bar's row of task buttons and not-running pinned applications, in display order. It rebuilds
// only when what it would show changed (the render signature), keeping the buttons it can reuse.
class TaskRow : public QWidget {
    Q_OBJECT
public:
    // host: the bar the row belongs to, shared with the row's buttons.
    TaskRow(std::shared_ptr<TaskHost> host, QWidget* parent);
    ~TaskRow() override;

    QList<QWidget*> arranged() const;
    QHBoxLayout* row() const { return m_layout; }

    // Shows the windows as the settings ask; lastSignature is the bar's and is updated. True when the
    // row was rebuilt (the bar then lays itself out again).
    bool render(const QList<WinItemRef>& windows, QString& lastSignature);
    // In place of the buttons: the hint that Accessibility access is missing. True when it was put up.
    bool showNoPermission(QString& lastSignature);
    // How many times render() rebuilt the row.
    int rebuilds() const { return m_rebuilds; }
    // The next render makes every view again, as the settings then give them, and keeps none.
    void forgetViews();

    // One window's new item (a new title) on the button that shows it, in place: nothing else in
    // the row is asked or made again. False when no task button here shows that window (it may
    // wait behind More, or the row is not built): then only a render can place it.
    bool replaceWindow(const WinItemRef& fresh);
    // The buttons of the application draw its icon again (see TaskButton::reloadIcon).
    void reloadIcons(const AppRef& app);
    // The button that shows the window draws its windows' attention flash as the bar manager now
    // has it, in place; nothing when no task button here shows the window.
    void showAttention(const AxElement& window);

private:
    // A view of the last rebuild and the look it was made for.
    struct Kept {
        QPointer<QWidget> view;
        RenderEntry::Look look;
    };
    using KeptViews = QHash<const QWidget*, Kept>;
    // The view of the last rebuild that shows entry's look, not yet taken by this one (fresh).
    QWidget* keptFor(const RenderEntry& entry, const KeptViews& fresh) const;
    QWidget* viewFor(const RenderEntry& entry, KeptViews& fresh);

    std::shared_ptr<TaskHost> m_host;
    QHBoxLayout* m_layout;
    KeptViews m_kept;
    // The task button that shows each window, as the last rebuild placed them.
    QHash<AxElement, QPointer<TaskButton>> m_buttonOf;
    int m_rebuilds = 0;
};

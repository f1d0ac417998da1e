#pragma once

#include "main/core/window_model.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class Taskbar;
class TaskButton;
struct RenderEntry;

// The views arranged in a row, left to right.
QList<QWidget*> arrangedIn(const QHBoxLayout* layout);
// Takes a view out of its row; deleted later, as a click on it may be what led here.
void removeArranged(QHBoxLayout* layout, QWidget* view);

// The bar's row of task buttons and not-running pinned applications, in display order. It rebuilds
// only when what it would show changed (the render signature), keeping the buttons it can reuse.
class TaskRow : public QWidget {
    Q_OBJECT
public:
    TaskRow(Taskbar* bar, QWidget* parent);

    QList<QWidget*> arranged() const;
    QHBoxLayout* row() const { return m_layout; }

    // Shows the windows as the settings ask; lastSignature is the bar's and is updated. True when the
    // row was rebuilt (the bar then lays itself out again).
    bool render(const QList<WinItemRef>& windows, QString& lastSignature);
    // In place of the buttons: the hint that Accessibility access is missing. True when it was put up.
    bool showNoPermission(QString& lastSignature);
    // How many times render() rebuilt the row.
    int rebuilds() const { return m_rebuilds; }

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
    QWidget* viewFor(const RenderEntry& entry, QHash<QString, QPointer<QWidget>>& fresh);
    std::function<void()> reloadPins() const;

    QPointer<Taskbar> m_bar;
    QHBoxLayout* m_layout;
    QHash<QString, QPointer<QWidget>> m_iconCache;
    // The task button that shows each window, as the last rebuild placed them.
    QHash<AxElement, QPointer<TaskButton>> m_buttonOf;
    // The key each task button is kept under.
    QHash<const QWidget*, QString> m_keyOf;
    int m_rebuilds = 0;
};

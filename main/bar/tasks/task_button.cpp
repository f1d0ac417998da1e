/*
 * Shows one window or a group as a button and turns clicks, hovering and file drags into calls on
 * the bar. The constructor fixes focus, badges and size; update() later swaps the windows and
 * refreshes icon, title, tip and opacity. Calls to the bar mostly go through host(), which gives
 * null once the bar is no longer present, so they are skipped for a button that outlives it. Work
 * that may run after the button is gone, such as timer steps and menu actions, holds a QPointer or
 * a weak host reference.
 */
#include "main/bar/tasks/task_button.h"

#include "main/bar/buttons/button_drag.h"
#include "main/bar/buttons/button_icon.h"
#include "main/bar/buttons/jump_list.h"
#include "main/bar/previews/preview.h"
#include "main/bar/tasks/app_icons.h"
#include "main/bar/tasks/render_plan.h"
#include "main/bar/tasks/task_host.h"
#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/tracking_hold.h"
#include "main/core/window_actions.h"
#include "main/core/window_model.h"
#include "platform/port/keys.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QLabel* makeBadge(const QString& text, const QColor& colour, QWidget* parent)
{
    // The cut is by length, not by value: "100" stays as it is, while "1000" and a word of four
    // letters both become "99+".
    auto* label = new QLabel(text.size() > 3 ? QStringLiteral("99+") : text, parent);
    // Badge texts come from applications; as plain text, markup in them is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(9);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px; padding: 0 3px; }")
            .arg(colour.name()));
    label->setFixedHeight(13);
    label->setMinimumWidth(13);
    label->adjustSize();
    // At least as wide as high, so a single digit gets a round badge and longer texts widen it.
    label->resize(std::max(13, label->sizeHint().width()), 13);
    return label;
}

TaskButton::TaskButton(const QList<WinItemRef>& items, double width, std::shared_ptr<TaskHost> host,
    const std::optional<QString>& badge, bool flashing)
    : m_items(items)
    , m_badge(badge)
    , m_host(std::move(host))
{
    // app() and the title code take the first window without a check, so the list must not be
    // empty.
    Q_ASSERT(!items.isEmpty());
    m_focused = std::any_of(items.begin(), items.end(), [](const WinItemRef& i) { return i->focused; });
    m_allMinimized
        = std::all_of(items.begin(), items.end(), [](const WinItemRef& i) { return i->minimized; });

    const bool showTitles = Settings::showTitles();
    setFixedSize(int(width), int(barHeight() - 4));
    // The resting background is also what stepFlash() puts back when a flash ends.
    if (m_focused) {
        m_restBackground = QColor(255, 255, 255, int(0.22 * 255));
    } else if (showTitles) {
        m_restBackground = QColor(255, 255, 255, int(0.07 * 255));
    }
    setBackground(m_restBackground);
    showIcon();
    showTitle();
    if (items.size() >= 2 && Settings::windowCount()) {
        m_countBadge = makeBadge(QString::number(items.size()), BarColors::blue(), this);
    }
    if (badge) {
        m_noteBadge = makeBadge(*badge, BarColors::red(), this);
    }
    // Comes after setFixedSize(), since the right-hand badge is placed from the button's width.
    placeBadges();
    setAlpha(m_allMinimized ? 0.6 : 1.0);
    // A flash asked for here has no end time, unlike one from flashUntil(), and keeps stepFlash()
    // going whatever m_attentionEnd says.
    m_madeFlashing = flashing;
    stepFlash();
    setTip();
    setAcceptDrops(true);
}

TaskButton::~TaskButton()
{
    // The timer repeats, so without the cancel it would go on firing for a button that no longer
    // exists. The platform is checked first because it may be gone before the button.
    if (m_flashTimer && hasPlatform() && platform().scheduler) {
        platform().scheduler->cancel(*m_flashTimer);
    }
}

TaskHost* TaskButton::host() const
{
    return m_host && m_host->present() ? m_host.get() : nullptr;
}

// Stepping at once starts or stops the flash without waiting for a timer; none, or a time already
// past, ends it unless the button was made flashing.
void TaskButton::flashUntil(std::optional<double> end)
{
    m_attentionEnd = end;
    stepFlash();
}

// The flash is orange going from alpha 0.15 to 0.75 in 0.6 s and back, again and again, stepped on
// the scheduler's clock so that it runs on virtual time in tests as every other timer does.
void TaskButton::stepFlash()
{
    constexpr double halfCycle = 0.6;
    constexpr double step = 0.05;
    Scheduler* scheduler = hasPlatform() ? platform().scheduler : nullptr;
    if (!scheduler) {
        return;
    }
    const double now = scheduler->now();
    const bool wanted = m_madeFlashing || (m_attentionEnd && now < *m_attentionEnd);
    if (!wanted) {
        // The timer doubles as the mark that a flash is running, so the background is reset once,
        // when the flash ends, and is otherwise left alone.
        if (m_flashTimer) {
            scheduler->cancel(*m_flashTimer);
            m_flashTimer.reset();
            setBackground(m_restBackground);
        }
        return;
    }
    if (!m_flashTimer) {
        // Set only when the timer starts: a later flashUntil() extends a running flash without a
        // jump in its colour.
        m_flashStart = now;
        QPointer<TaskButton> self(this);
        // Drawing only: it may go on while a menu tracks the mouse.
        m_flashTimer = scheduler->every(
            step, step / 5,
            [self] {
                if (self) {
                    self->stepFlash();
                }
            },
            TimerMode::Common);
    }
    // At 0.9 s after the start the phase is 0.9, past the half cycle, so the rise is (1.2 − 0.9) /
    // 0.6 = 0.5 and the alpha 0.15 + 0.3 = 0.45.
    const double phase = std::fmod(now - m_flashStart, 2 * halfCycle);
    const double rise = phase <= halfCycle ? phase / halfCycle : (2 * halfCycle - phase) / halfCycle;
    QColor colour = BarColors::orange();
    colour.setAlphaF(float(0.15 + 0.6 * std::clamp(rise, 0.0, 1.0)));
    setBackground(colour);
}

AppRef TaskButton::app() const
{
    return m_items.first()->app;
}

QString TaskButton::orderKey() const
{
    return appKey(app());
}

std::optional<QString> TaskButton::bundlePath() const
{
    const AppRef application = app();
    auto path = application ? application->bundlePath() : std::nullopt;
    // An empty path counts as none, so callers that pin, open files or build the jump list need to
    // test only the optional.
    if (path && path->isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void TaskButton::showIcon()
{
    const AppRef application = app();
    std::optional<QImage> image;
    if (application) {
        // Without a bar (a button on its own) there is no one to tell when a read arrives.
        image = host() ? host()->icons().icon(application) : application->icon();
    }
    // Waiting means that no answer has come yet. A null image from the cache is an answer, so an
    // application without an icon is not asked about again and again.
    m_iconWaits = application && !image;
    setIcon(
        appIcon(application ? application->bundleIdentifier() : std::nullopt, image), Settings::iconSize());
}

void TaskButton::takeArrivedIcon()
{
    if (!m_iconWaits) {
        return;
    }
    // Asks the cache once more; if the icon is still missing, m_iconWaits stays set and no repaint
    // is asked for.
    showIcon();
    if (!m_iconWaits) {
        // Named with its class because the update() that takes windows hides QWidget's own.
        QWidget::update();
    }
}

void TaskButton::showTitle()
{
    if (!Settings::showTitles()) {
        return;
    }
    const AppRef application = app();
    const QString text = m_items.size() == 1
        ? m_items.first()->title
        : (application ? application->localizedName().value_or(m_items.first()->title)
                       : m_items.first()->title);
    const QString shown = QStringLiteral(" ") + text;
    // Compared with the leading space in place, the form setTitle() is given, so an unchanged
    // title causes no repaint.
    if (shown != title()) {
        setTitle(shown, Qt::white);
        QWidget::update();
    }
}

void TaskButton::reloadIcon()
{
    showIcon();
}

// Focus, the badges, the width and the flash made at construction are not refreshed here. They are
// part of RenderEntry::Look, by which a rebuild decides whether a view can be kept, so a change in
// them calls for a new button.
void TaskButton::update(const QList<WinItemRef>& items)
{
    m_items = items;
    takeArrivedIcon();
    showTitle();
    setTip();
    const bool allMinimized
        = std::all_of(items.begin(), items.end(), [](const WinItemRef& i) { return i->minimized; });
    setAlpha(allMinimized ? 0.6 : 1.0);
}

// Gives the application's name, a line per window and the badge last, such as "Mail", "• Inbox",
// "• Drafts", "3 new". The name's line stays, empty, when there is no name.
void TaskButton::setTip()
{
    const AppRef application = app();
    QString tip
        = (application ? application->localizedName().value_or(QString()) : QString()) + QLatin1Char('\n');
    QStringList lines;
    for (const WinItemRef& item : m_items) {
        lines.append(QStringLiteral("• ") + item->title);
    }
    tip += lines.join(QLatin1Char('\n'));
    if (m_badge) {
        tip += QLatin1Char('\n') + LF(QStringLiteral("%@ new"), *m_badge);
    }
    const QString shown = plainToolTip(tip);
    if (toolTip() != shown) {
        setToolTip(shown);
    }
}

QColor TaskButton::indicatorColour() const
{
    if (m_focused) {
        return BarColors::blue();
    }
    QColor c(Qt::white);
    c.setAlphaF(0.6f);
    return c;
}

void TaskButton::placeBadges()
{
    if (m_countBadge) {
        m_countBadge->move(1, 1);
    }
    if (m_noteBadge) {
        // Kept one pixel from the right edge, so it has to move whenever the width changes;
        // resizeEvent() sees to that.
        m_noteBadge->move(width() - 1 - m_noteBadge->width(), 1);
    }
}

void TaskButton::resizeEvent(QResizeEvent* event)
{
    BarButton::resizeEvent(event);
    placeBadges();
}

void TaskButton::paintOver(QPainter& p)
{
    const double w = indicatorWidth();
    QPainterPath path;
    // A bar 3 high, centred, one pixel above the bottom: in a button 40 wide and 36 high, an
    // indicator 16 wide starts at x 12 and y 32.
    path.addRoundedRect(QRectF((width() - w) / 2, height() - 1 - 3, w, 3), 1.5, 1.5);
    p.fillPath(path, indicatorColour());
    if (m_dropBorder) {
        p.setPen(QPen(Qt::white, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

bool TaskButton::event(QEvent* event)
{
    // The strip above the button names its windows; a tip would only cover the strip's edge.
    if (event->type() == QEvent::ToolTip) {
        if (TaskHost* bar = host();
            bar && bar->previews()->isVisible() && bar->previews()->shownFor() == this) {
            // Returning true without calling the base class keeps the tip from being shown.
            event->ignore();
            return true;
        }
    }
    return BarButton::event(event);
}

void TaskButton::enterEvent(QEnterEvent* event)
{
    BarButton::enterEvent(event);
    if (TaskHost* bar = host(); Settings::previews() && bar) {
        bar->previews()->hoverStart(this);
    }
}

void TaskButton::leaveEvent(QEvent* event)
{
    BarButton::leaveEvent(event);
    // Does not ask the previews setting, so a hover begun before the setting was turned off is
    // still ended.
    if (TaskHost* bar = host()) {
        bar->previews()->hoverEnd();
    }
}

void TaskButton::leftPress()
{
    if (TaskHost* bar = host()) {
        bar->previews()->hide();
    }
}

void TaskButton::reordered()
{
    if (TaskHost* bar = host()) {
        bar->redrawIcons();
    }
}

void TaskButton::clicked()
{
    // A button outlives its bar only while the bar is being replaced: nothing flashes then.
    if (TaskHost* bar = host()) {
        // The flash is cleared by application key, which other buttons of the same application
        // share when windows are not grouped; the attention is cleared for this button's windows.
        bar->clearFlash(orderKey());
        bar->clearAttention(m_items);
        bar->previews()->hide();
    }
    // A single window is toggled directly. Several open a list of windows or the preview strip,
    // depending on the setting, and the choice is made there.
    if (m_items.size() == 1) {
        if (TaskHost* bar = host()) {
            bar->toggle(m_items.first());
        }
        return;
    }
    if (Settings::clickList()) {
        auto* menu = new QMenu(this);
        for (int i = 0; i < m_items.size(); ++i) {
            const WinItemRef& item = m_items[i];
            QString text = menuText(item->title);
            if (item->minimized) {
                text += QStringLiteral("  ") + L(QStringLiteral("(minimized)"));
            }
            QAction* action = menu->addAction(text);
            action->setData(i);
            action->setCheckable(true);
            action->setChecked(item->focused);
            QPointer<TaskButton> self(this);
            // Captures the index, not the window: pick() looks it up in m_items when the entry is
            // chosen.
            connect(action, &QAction::triggered, this, [self, i] {
                if (self) {
                    self->pick(i);
                }
            });
        }
        m_windowMenu = menu;
        showButtonMenu(menu, this);
        return;
    }
    if (TaskHost* bar = host()) {
        bar->previews()->show(this);
    }
}

void TaskButton::pick(int index)
{
    // update() may have shortened the list while the menu was open, so the index is checked at the
    // time of use.
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    WindowActions::shared().pick(m_items[index]);
    if (TaskHost* bar = host()) {
        bar->refreshSoon();
    }
}

QMenu* TaskButton::buildContextMenu()
{
    auto* menu = new QMenu(this);
    QPointer<TaskButton> self(this);
    // Captures by reference, which is fine because it is called only while the menu is being
    // built. The connected action outlives this call and therefore copies self and the method
    // pointer.
    auto act = [&](const QString& text, void (TaskButton::*fn)()) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [self, fn] {
            if (self) {
                (self.data()->*fn)();
            }
        });
    };
    act(m_items.size() == 1 ? L(QStringLiteral("Close window")) : L(QStringLiteral("Close all windows")),
        &TaskButton::closeWindows);
    const auto path = bundlePath();
    // Pins and jump lists are keyed by path, so an application without one gets neither entry.
    if (path) {
        act(m_host && m_host->pins().contains(*path) ? L(QStringLiteral("Unpin from taskbar"))
                                                     : L(QStringLiteral("Pin to taskbar")),
            &TaskButton::togglePin);
    }
    menu->addSeparator();
    const AppRef application = app();
    const auto name = application ? application->localizedName() : std::nullopt;
    act(LF(QStringLiteral("Quit %@"), menuText(name.value_or(L(QStringLiteral("app"))))),
        &TaskButton::quitApp);
    if (path) {
        JumpList::add(menu, *path);
    }
    return menu;
}

void TaskButton::rightPress(QMouseEvent* event)
{
    // The menu opens where the strip stands.
    if (TaskHost* bar = host()) {
        // Hidden before the menu is built and shown, so the two do not overlap.
        bar->previews()->hide();
    }
    QMenu* menu = buildContextMenu();
    showContextMenu(menu, event->globalPosition().toPoint());
}

void TaskButton::closeWindows()
{
    WindowActions::shared().close(m_items);
    if (TaskHost* bar = host()) {
        bar->refreshSoon();
    }
}

void TaskButton::togglePin()
{
    const auto path = bundlePath();
    if (!path) {
        return;
    }
    if (!m_host) {
        return;
    }
    // Unpinning goes through m_host even if its bar is not present; pinning and reloading need one
    // that is.
    if (m_host->pins().contains(*path)) {
        m_host->unpin(*path);
    } else if (TaskHost* bar = host()) {
        bar->pin(*path);
    }
    if (TaskHost* bar = host()) {
        bar->reloadPins();
    }
}

void TaskButton::quitApp()
{
    WindowActions::shared().quit(m_items);
}

void TaskButton::otherPress(QMouseEvent* event)
{
    if (!Settings::middleClick() || event->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A new window of the application: Command+N once it is in front.
    WindowActions::shared().sendKey(app(), Key::n, Modifier::command);
}

void TaskButton::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList files = FileDrop::files(event->mimeData());
    // A button without a bundle path refuses the drag at once, as there would be nothing to open
    // the files with.
    if (files.isEmpty() || !bundlePath()) {
        event->ignore();
        return;
    }
    m_dropBorder = true;
    QWidget::update();
    // Weak, so that a pending hover does not keep the host alive; whether the bar is present is
    // tested when the hover fires, not now.
    std::weak_ptr<TaskHost> weak = m_host;
    DragHover::shared().begin(m_items, [weak](const WinItemRef& item) {
        if (const auto bar = weak.lock(); bar && bar->present()) {
            bar->raise(item);
        }
    });
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TaskButton::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropBorder = false;
    QWidget::update();
    DragHover::shared().cancel();
    dragEnded();
}

void TaskButton::dragEnded()
{
    if (!m_heldForDrop) {
        return;
    }
    // Cleared before posting, so the leave and drop paths, which both come here, ask for one
    // redraw per hold.
    m_heldForDrop = false;
    // After the event: the redraw may replace this button.
    std::weak_ptr<TaskHost> weak = m_host;
    platform().scheduler->post([weak] {
        if (const auto bar = weak.lock(); bar && bar->present()) {
            bar->redrawIcons();
        }
    });
}

void TaskButton::dropEvent(QDropEvent* event)
{
    // Stops the pending hover first, or it could still raise a window after the files were
    // dropped.
    DragHover::shared().cancel();
    m_dropBorder = false;
    QWidget::update();
    // Can come before the files are opened because the redraw is merely posted: this button stays
    // in place until the event has been handled.
    dragEnded();
    const QStringList files = FileDrop::files(event->mimeData());
    const auto path = bundlePath();
    // Checked again though dragEnterEvent() did so, since the windows, and with them the path, may
    // have changed during the drag.
    if (files.isEmpty() || !path) {
        // The source learns that nothing took its files.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    FileDrop::open(files, *path);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

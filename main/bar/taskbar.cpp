/*
 * Builds one bar for one screen and keeps it matching the settings, the windows and the installed
 * applications. build() makes the panel and its views in a fixed order, tells the window system
 * about the bar before the panel is shown, and then fills in pins, applications and clock. After
 * that the window list comes in through render(), while pins, settings and clock text have their
 * own entry points; whatever changes a width ends in relayout(), which measures the views and
 * places them by hand. The task row and the hover previews reach the bar through small host
 * objects holding a QPointer, so they can outlive it. lastSignature, m_covered, m_leftDown and
 * autoHidden carry state from one call to the next.
 */
#include "main/bar/taskbar.h"

#include "main/bar/auto_hide.h"
#include "main/bar/bar_layout.h"
#include "main/bar/bar_look.h"
#include "main/bar/bar_manager.h"
#include "main/bar/extras.h"
#include "main/bar/pin_picker.h"
#include "main/bar/pins.h"
#include "main/bar/previews/preview.h"
#include "main/bar/tasks/badges.h"
#include "main/bar/tasks/render_plan.h"
#include "main/bar/tasks/task_button.h"
#include "main/bar/tasks/task_host.h"
#include "main/bar/tasks/task_row.h"
#include "main/bar/tray/clock_view.h"
#include "main/bar/tray/tray.h"
#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "main/core/tracking_hold.h"
#include "main/core/window_actions.h"
#include "main/core/window_model.h"
#include "main/start/start_button.h"
#include "main/start/start_controller.h"
#include "platform/port/accessibility.h"
#include "platform/port/app_info.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/shell_windows.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

// What the task row sees of its bar. The pins are a copy of the bar manager's, as a button that
// outlives its bar still names and starts them.
class BarTaskHost final : public TaskHost {
public:
    // The manager is asked for its pins here, while the Taskbar is still in its constructor, so
    // m_manager has to be set before build() makes the task row.
    explicit BarTaskHost(Taskbar* bar)
        : m_bar(bar)
        , m_pins(bar->manager()->pins())
    {
    }
    // False once the bar is destroyed. The calls that go through m_bar do not check it themselves,
    // so a caller that may outlive the bar asks this first; the ones that use only Pins work
    // either way.
    bool present() const override { return m_bar; }
    double barWidth() const override { return m_bar->panel()->frame().width(); }
    double rowRoom() const override { return m_bar->taskRowRoom(); }
    QHash<QString, QString> badges() const override { return m_bar->manager()->badges(); }
    bool isFlashing(const QString& appKey) const override { return m_bar->manager()->isFlashing(appKey); }
    void clearFlash(const QString& appKey) override { m_bar->manager()->clearFlash(appKey); }
    std::optional<double> attentionEnd(const QList<WinItemRef>& items) const override
    {
        return m_bar->manager()->attentionEnd(items);
    }
    void clearAttention(const QList<WinItemRef>& items) override { m_bar->manager()->clearAttention(items); }
    QStringList pins() const override { return Pins::all(); }
    bool isAppPin(const QString& path) const override { return m_pins.isApp(path); }
    QString pinOrderKey(const QString& path) const override { return m_pins.orderKey(path); }
    QString pinName(const QString& path) const override { return m_pins.displayName(path); }
    AppCatalogue* catalogue() const override { return m_pins.catalogue(); }
    void launchPin(const QString& path) const override { m_pins.launch(path); }
    void pin(const QString& path) override { m_pins.add({ path }); }
    void unpin(const QString& path) override { Pins::remove(path); }
    QWidget* pinButton(const QString& path, QWidget* old, QWidget* parent) override
    {
        // A button is reused only when it is a PinButton for the same path; otherwise a new one is
        // made under parent, and the old one is left to the caller. onChange is set in both cases,
        // so a reused button reports to this bar.
        auto* button = qobject_cast<PinButton*>(old);
        if (!button || button->url() != path) {
            button = new PinButton(path, m_pins, parent);
        }
        QPointer<Taskbar> bar(m_bar);
        button->onChange = [bar] {
            if (bar) {
                bar->reloadPins();
            }
        };
        return button;
    }
    void reloadPins() override { m_bar->reloadPins(); }
    AppIcons& icons() override { return m_bar->manager()->icons(); }
    PreviewController* previews() override { return m_bar->previews(); }
    void toggle(const WinItemRef& item) override { m_bar->toggle(item); }
    void raise(const WinItemRef& item) override { m_bar->raise(item); }
    void refreshSoon() override { m_bar->refreshSoon(); }
    void redrawIcons() override { m_bar->manager()->redrawIcons(); }

private:
    QPointer<Taskbar> m_bar;
    Pins m_pins;
};

} // namespace

BarPanel::BarPanel(const Pins& pins)
    : QWidget(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_content(new DropView(pins, this))
{
    // Together with WindowDoesNotAcceptFocus this lets the bar appear or come back from hiding
    // without taking activation from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar never becomes the active window, and Qt shows tips only in the active one otherwise.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

Rect BarPanel::frame() const
{
    return fromQtRect(geometry());
}

void BarPanel::setFrame(const Rect& r)
{
    const QRect g = toQtRect(r);
    // The fixed size is set before the geometry: a fixed size is both minimum and maximum, so the
    // one from an earlier frame would otherwise hold the window at its old size.
    setFixedSize(g.size());
    setGeometry(g);
}

Taskbar::Taskbar(const ScreenInfo& screen, BarManager& manager)
    : m_manager(&manager)
{
    // build() reads m_manager from its first steps on, so it runs in the body, after the
    // initialiser list.
    build(screen);
}

Taskbar::~Taskbar()
{
    // Cleared first: the panel's children send events to this filter while they are destroyed.
    // reset() clears the pointer before it deletes.
    m_panel.reset();
    // The observer is taken off only while the platform still exists and still has the tap it was
    // registered with. If either was replaced first, m_tap may point at something already gone.
    // The catalogue below follows the same rule.
    if (m_tap && hasPlatform() && platform().eventTap == m_tap) {
        m_tap->removePointerObserver(m_pointerObserver);
    }
    if (m_catalogueObserver && hasPlatform() && platform().appCatalogue == m_catalogue) {
        m_catalogue->removeObserver(*m_catalogueObserver);
    }
}

void Taskbar::build(const ScreenInfo& screen)
{
    m_tray = new Tray(TrayPorts::of(platform()), this);
    lastActive = platform().scheduler->now();
    m_displayID = screen.displayNumber;
    if (EventTap* tap = platform().eventTap) {
        m_tap = tap;
        QPointer<Taskbar> watcher(this);
        // Moves and other buttons are ignored, so m_leftDown changes only on left-button events.
        // keepWindowsAboveBar() reads it, and sets m_keptBack when it skips a pass because of it.
        m_pointerObserver = tap->observePointer([watcher](const PointerEvent& e) {
            if (!watcher || e.button != 0 || e.kind == PointerEvent::Kind::Moved) {
                return;
            }
            watcher->m_leftDown = e.kind == PointerEvent::Kind::Down;
            // A beat that left windows over the bar comes again now: with nothing else changing
            // the heartbeat would not look again.
            if (!watcher->m_leftDown && std::exchange(watcher->m_keptBack, false)) {
                watcher->m_manager->refreshSoon();
            }
        });
    }

    const Rect rect = barRect(screen);
    m_panel = std::make_unique<BarPanel>(m_manager->pins());
    m_panel->setFrame(rect);
    DropView* content = m_panel->content();
    BarLook::addBackground(content);

    QPointer<Taskbar> self(this);
    // The handler holds its own copy of the pins, so dropped paths are saved even if the bar is
    // gone by then; only the reload needs the bar.
    content->onDrop = [self, pins = m_manager->pins()](const QStringList& paths) {
        pins.add(paths);
        if (self) {
            self->reloadPins();
        }
    };

    m_pins = new QWidget(content);
    m_pinsLayout = new QHBoxLayout(m_pins);
    m_pinsLayout->setContentsMargins(0, 0, 0, 0);
    m_pinsLayout->setSpacing(2);

    auto* start = new StartButton(content);
    start->setFocusPolicy(Qt::NoFocus);
    start->setToolTip(L(QStringLiteral("Start (right-click for more)")));
    start->setFlat(true);
    start->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; "
                                        "font-weight: bold; font-size: 13px; }"));
    connect(start, &QPushButton::clicked, this, [self] {
        if (self) {
            self->openStart();
        }
    });
    m_startButton = start;

    // The row gets a host object instead of the bar, and the host holds the bar weakly, so a task
    // button kept past the bar's life does not keep a dangling pointer.
    m_tasks = new TaskRow(std::make_shared<BarTaskHost>(this), content);

    m_clock = new ClockView(content);
    connect(m_clock, &ClockView::clicked, this, &Taskbar::clockClicked);

    m_showDesktop = new ShowDesktopButton(content);

    m_leftStack = new QWidget(content);
    auto* left = new QHBoxLayout(m_leftStack);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    auto* search = new QPushButton(QStringLiteral("  ") + L(QStringLiteral("Search")), m_leftStack);
    search->setFocusPolicy(Qt::NoFocus);
    search->setIcon(QIcon(QPixmap::fromImage(BarLook::magnifierImage(14))));
    connect(search, &QPushButton::clicked, this, [self] {
        if (self) {
            self->openStart();
        }
    });
    m_searchBox = search;
    auto* taskView = new QPushButton(m_leftStack);
    taskView->setFocusPolicy(Qt::NoFocus);
    taskView->setFlat(true);
    taskView->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    taskView->setIcon(QIcon(QPixmap::fromImage(BarLook::taskViewImage(18))));
    taskView->setToolTip(L(QStringLiteral("Task View: all desktops and windows")));
    m_taskView = taskView;
    // takeLook() touches the Start button, search box, Task View button and show-desktop strip
    // without null checks, so it can run only once all four are made.
    takeLook();
    connect(taskView, &QPushButton::clicked, this, [self] {
        if (self) {
            self->openTaskView();
        }
    });
    left->addWidget(search, 0, Qt::AlignVCenter);
    left->addWidget(taskView, 0, Qt::AlignVCenter);

    // Left to right, as the user reads the bar.
    for (QWidget* view : { static_cast<QWidget*>(start), m_leftStack, m_pins, static_cast<QWidget*>(m_tasks),
             m_tray->view(), static_cast<QWidget*>(m_clock), m_showDesktop }) {
        // Changing a widget's parent hides it, so setVisible() has to come after setParent(). The
        // strip is the one view here whose showing depends on a setting.
        view->setParent(content);
        view->raise();
        view->setVisible(view != m_showDesktop || Settings::showDesktop());
    }
    // The filter goes on after the views exist, because a resize of the content runs relayout(),
    // which uses every one of them.
    content->installEventFilter(this);

    m_panel->setFrame(rect);
    StartBar hooks;
    // The hooks ask the bar at the moment of the call, so a frame or application list that changed
    // after building is seen without telling the controller.
    hooks.screenFrame = [this] { return screenFrame(); };
    hooks.barFrame = [this] { return m_panel->frame(); };
    hooks.apps = [this] { return m_apps; };
    hooks.pinFolder = [this] { pinFolder(); };
    hooks.reloadPins = [this] { reloadPins(); };
    hooks.pins = [] { return Pins::all(); };
    hooks.togglePin = [pins = m_manager->pins()](const QString& path) {
        if (Pins::all().contains(path)) {
            Pins::remove(path);
        } else {
            pins.add({ path });
        }
    };
    m_startCtl = new StartController(this, std::move(hooks));
    // Told before the window is shown: the window system takes it on as a bar at once, with no
    // second mapping and no wait for the window manager.
    m_told = { rect, Settings::barTop(), !Settings::autoHide() && Settings::keepAboveBar() };
    // winId() creates the native window while the panel is still hidden, which gives the shell a
    // handle to work with before showPanel().
    if (ShellWindows* shell = platform().shellWindows) {
        shell->makeBar(quintptr(m_panel->winId()), screen.frame, rect, m_told.top, m_told.reserve);
    }
    showPanel();
    m_startCtl->prepareAfterFirstFrame(m_panel.get());

    // This ends in a relayout(), so it needs the tray, clock and layouts made above.
    reloadOwnPins();
    m_manager->refreshSoon();
    loadApps();
    if (AppCatalogue* catalogue = platform().appCatalogue) {
        m_catalogue = catalogue;
        QPointer<Taskbar> self(this);
        // The callback uses m_startCtl, so it is registered after the controller is made. It
        // reports only later changes, which is why loadApps() was called once by hand just before.
        m_catalogueObserver = catalogue->observeChanges([self] {
            if (self) {
                self->loadApps();
                // Its overview may have been installed, or the first read has just arrived.
                if (self->showTaskViewWhereInstalled()) {
                    self->relayout();
                }
                self->m_startCtl->appsChanged();
            }
        });
    }
    // The clock gets its text before the last layout, since its width is part of what relayout()
    // measures.
    updateClock();
    relayout();
}

void Taskbar::takeLook()
{
    // The sizes here derive from the bar height. At a height of 48 the logo is drawn at 40, the
    // Start and Task View buttons are 44 high, and the search box is 34 high with a corner radius
    // of 17, half its height, so its ends are round.
    const double height = barHeight();
    QAbstractButton* start = m_startButton;
    if (Settings::malvorLogo()) {
        const QImage logo = malvorLogo(height - 8);
        start->setIcon(QIcon(QPixmap::fromImage(logo)));
        start->setIconSize(logo.size());
        start->setText(QString());
        start->setFixedSize(int(startButtonWidth(logo.width())), int(height - 4));
    } else {
        start->setIcon(QIcon(QPixmap::fromImage(BarLook::startSymbolImage(16))));
        start->setIconSize(QSize(16, 16));
        start->setText(QStringLiteral(" Start"));
        start->setFixedSize(int(startButtonWidth(std::nullopt)), int(height - 4));
    }
    const double boxHeight = height - 14;
    m_searchBox->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,178); background: rgba(255,255,255,31); "
                       "border: none; border-radius: %1px; text-align: left; padding-left: 8px; "
                       "font-size: 12px; }")
            .arg(boxHeight / 2));
    m_searchBox->setFixedSize(170, int(boxHeight));
    // These visibility changes alter the width of the left group, but nothing is placed here: the
    // caller runs relayout() afterwards.
    m_searchBox->setVisible(Settings::searchBox());
    m_taskView->setFixedSize(32, int(height - 4));
    showTaskViewWhereInstalled();
    m_showDesktop->setVisible(Settings::showDesktop());
}

void Taskbar::takeSettings(Settings::Change change)
{
    using Settings::Change;
    if (change == Change::Nothing) {
        return;
    }
    // The levels build on each other: any change repaints the background, Repaint stops there, and
    // the higher ones go on. The comparison with Tray depends on the order in which Change lists
    // its values.
    BarLook::paintBackground(m_panel->content());
    if (change == Change::Repaint) {
        return;
    }
    if (change >= Change::Tray) {
        // The tray is replaced first, so that fitHeight() and the closing relayout() work on the
        // new one.
        remakeTray();
    }
    takeLook();
    m_tray->fitHeight();
    placeAgain();
    // Every button is made again at the sizes and with the looks the settings now give: the pins
    // here, the task row on the next render.
    m_tasks->forgetViews();
    // With the same windows open the signature would come out the same and the next render would
    // keep the old row; clearing it forces the rebuild.
    lastSignature.clear();
    reloadOwnPins();
    updateClock();
    relayout();
}

void Taskbar::remakeTray()
{
    Tray* old = m_tray;
    // The old tray is stopped and hidden at once but deleted later, so that an event still being
    // handled inside it can finish.
    old->teardown();
    old->view()->hide();
    old->view()->deleteLater();
    old->deleteLater();
    m_tray = new Tray(TrayPorts::of(platform()), this);
    // setCovered() passes on only changes, so a tray made while the bar is covered has to be told
    // here.
    m_tray->setCovered(m_covered);
    QWidget* view = m_tray->view();
    // As in build(), the new view is shown after it gets its parent. It has no position yet; the
    // caller's relayout() gives it one.
    view->setParent(m_panel->content());
    view->show();
}

void Taskbar::placeAgain()
{
    const ScreenInfo s = screen();
    const Rect rect = barRect(s);
    // The window and the shell are checked separately: a change of the reservation alone moves
    // nothing but still has to be reported, and an unchanged Told is not sent twice.
    if (m_panel->frame() != rect) {
        m_panel->setFrame(rect);
    }
    // Room is reserved only when windows are to stay clear of the bar and the bar does not hide
    // itself. build() works out the same three values, so the two have to stay in step.
    const Told now { rect, Settings::barTop(), !Settings::autoHide() && Settings::keepAboveBar() };
    if (now == m_told) {
        return;
    }
    m_told = now;
    if (ShellWindows* shell = platform().shellWindows) {
        shell->placeBar(quintptr(m_panel->winId()), s.frame, rect, now.top, now.reserve);
    }
}

void Taskbar::showPanel()
{
    m_panel->show();
    m_panel->raise();
}

Rect Taskbar::barRect(const ScreenInfo& screen)
{
    return barRectFor(screen.frame, screen.visibleFrame, Settings::barTop(), barHeight());
}

QImage Taskbar::malvorLogo(double height)
{
    return BarLook::startLogo(height);
}

ScreenInfo Taskbar::screen() const
{
    // Looked up on every call, so a display that changed its size under the same number gives its
    // current frame. With no screens at all the result is a default ScreenInfo.
    const QList<ScreenInfo> screens = platform().screens->screens();
    for (const ScreenInfo& s : screens) {
        if (s.displayNumber == m_displayID) {
            return s;
        }
    }
    return screens.isEmpty() ? ScreenInfo {} : screens.first();
}

Rect Taskbar::axScreenRect() const
{
    return toAxRect(screenFrame());
}

int Taskbar::rebuilds() const
{
    return m_tasks->rebuilds();
}

QList<QWidget*> Taskbar::arrangedTasks() const
{
    return m_tasks->arranged();
}

QList<QWidget*> Taskbar::arrangedPins() const
{
    return arrangedIn(m_pinsLayout);
}

namespace {

// What the hover previews see of their bar.
class BarPreviewHost final : public PreviewHost {
public:
    explicit BarPreviewHost(Taskbar* bar)
        : m_bar(bar)
    {
    }
    std::optional<Rect> screenFrame() const override
    {
        // Once the bar is gone the questions are answered with nothing and the requests do
        // nothing, so a preview still open can go on calling.
        return m_bar ? std::optional<Rect>(m_bar->screenFrame()) : std::nullopt;
    }
    std::optional<Rect> barFrame() const override
    {
        return m_bar ? std::optional<Rect>(m_bar->panel()->frame()) : std::nullopt;
    }
    WindowThumbs* thumbs() const override
    {
        return m_bar && m_bar->manager() ? &m_bar->manager()->thumbs() : nullptr;
    }
    void raise(const WinItemRef& item) override
    {
        if (m_bar) {
            m_bar->raise(item);
        }
    }
    void refreshSoon() override
    {
        if (m_bar) {
            m_bar->refreshSoon();
        }
    }

private:
    QPointer<Taskbar> m_bar;
};

} // namespace

PreviewController* Taskbar::previews()
{
    if (!m_previews) {
        m_previews = new PreviewController(std::make_unique<BarPreviewHost>(this), this);
    }
    return m_previews;
}

void Taskbar::pinInPlace()
{
    const Rect r = barRect(screen());
    if (m_panel->frame() != r) {
        m_panel->setFrame(r);
    }
    // A bar that has hidden itself gets its new frame but stays hidden until autoHideTick() brings
    // it back.
    if (!autoHidden) {
        showPanel();
    }
}

// The panel is hidden without setting autoHidden, so pinInPlace() or updateClock() would show it
// again; neither belongs after this call.
void Taskbar::teardown()
{
    m_tray->teardown();
    previews()->hide();
    m_startCtl->close();
    m_panel->hide();
}

void Taskbar::loadApps()
{
    // Runs at building and again whenever the catalogue reports a change, so the list follows
    // installs. Without a catalogue it is empty.
    m_apps
        = platform().appCatalogue ? platform().appCatalogue->installedApplications() : QList<InstalledApp>();
}

void Taskbar::toggle(const WinItemRef& item)
{
    WindowActions::shared().toggle(item);
    m_manager->refreshSoon();
}

// Unlike toggle() this asks for no refresh; a caller that wants one calls refreshSoon() itself.
void Taskbar::raise(const WinItemRef& item)
{
    WindowActions::shared().raise(item);
}

void Taskbar::refreshSoon()
{
    m_manager->refreshSoon();
}

QList<WinItemRef> Taskbar::listWindows()
{
    return m_manager->listWindows(true);
}

void Taskbar::render(const QList<WinItemRef>& windows)
{
    // Comes before the row is rendered, so the tray and clock already know whether the bar can be
    // seen when relayout() measures them.
    setCovered(windows);
    if (m_tasks->render(windows, lastSignature)) {
        relayout();
    }
}

void Taskbar::setCovered(const QList<WinItemRef>& windows)
{
    // Window frames are in Accessibility coordinates, so the bar's frame is converted before
    // comparing. A window without a frame never counts as covering, and one covering window is
    // enough.
    const Rect bar = toAxRect(m_panel->frame());
    const bool covered = std::any_of(windows.cbegin(), windows.cend(), [&bar](const WinItemRef& item) {
        return item->frame && coversBar(*item->frame, item->minimized, item->fullScreen, item->focused, bar);
    });
    if (covered == m_covered) {
        return;
    }
    // Set before updateClock(), which leaves the clock alone while m_covered is true.
    m_covered = covered;
    m_tray->setCovered(covered);
    if (!covered) {
        // What the clock missed meanwhile shows at once.
        updateClock();
    }
}

void Taskbar::showNoPermission()
{
    if (m_tasks->showNoPermission(lastSignature)) {
        relayout();
    }
}

// The buttons keep this function, so it holds the bar weakly and does nothing once the bar is
// gone.
std::function<void()> Taskbar::pinChangeHandler()
{
    QPointer<Taskbar> self(this);
    return [self] {
        if (self) {
            self->reloadPins();
        }
    };
}

void Taskbar::reloadOwnPins()
{
    // arrangedPins() returns a list of its own, so taking views out of the layout does not disturb
    // the loop. The separator is in that list too and goes with the buttons.
    for (QWidget* view : arrangedPins()) {
        removeArranged(m_pinsLayout, view);
    }
    const QStringList folders = m_manager->pins().folders();
    const QStringList order = Settings::appOrder();
    // rankOrder() gives positions in folders, not paths. For folders A, B and C, the positions 2,
    // 0, 1 would put the buttons in the order C, A, B.
    for (qsizetype i : rankOrder(folders, order)) {
        auto* button = new PinButton(folders[i], m_manager->pins(), m_pins);
        button->onChange = pinChangeHandler();
        m_pinsLayout->addWidget(button, 0, Qt::AlignVCenter);
        button->show();
    }
    if (!folders.isEmpty()) {
        auto* separator = new QFrame(m_pins);
        separator->setFrameShape(QFrame::VLine);
        separator->setStyleSheet(QStringLiteral("color: rgba(255,255,255,60);"));
        separator->setFixedSize(1, 24);
        m_pinsLayout->addWidget(separator, 0, Qt::AlignVCenter);
        separator->show();
    }
    lastSignature.clear();
    relayout();
}

// Goes to the manager, not straight to reloadOwnPins(), because the pins are shared with the
// manager's other bars.
void Taskbar::reloadPins()
{
    m_manager->reloadPins();
}

void Taskbar::autoHideTick()
{
    if (platform().screens->screens().isEmpty()) {
        return;
    }
    if (Settings::autoHide()) {
        const Point pointer = fromQtPoint(QCursor::pos());
        // An open Start panel or preview counts as use of the bar, even with the pointer away from
        // it.
        const bool busy = (m_startCtl && m_startCtl->panel()->isVisible()) || previews()->isVisible();
        // AutoHide decides on a copy of the two fields, which are written back before the step is
        // carried out. It gets both the frame where the bar belongs and the one it has now; a step
        // other than the two below leaves the panel as it is.
        AutoHide state { autoHidden, lastActive };
        const AutoHide::Step step = state.check(pointer, barRect(screen()), Settings::barTop(),
            m_panel->frame(), busy, platform().scheduler->now());
        autoHidden = state.autoHidden;
        lastActive = state.lastActive;
        if (step == AutoHide::Step::OrderOut) {
            m_panel->hide();
        } else if (step == AutoHide::Step::OrderFront) {
            showPanel();
        }
        return;
    }
    // The setting was turned off while the bar was hidden: it comes back once, and later ticks do
    // nothing.
    if (autoHidden) {
        autoHidden = false;
        showPanel();
    }
}

void Taskbar::keepWindowsAboveBar(const QList<WinItemRef>& items)
{
    // Only a bar at the bottom that stays on screen has windows shortened for it.
    if (!Settings::keepAboveBar() || Settings::barTop() || Settings::autoHide() || items.isEmpty()) {
        return;
    }
    // A window under a held button may be on the move; the first beat after the release catches up.
    if (m_leftDown) {
        m_keptBack = true;
        return;
    }
    const Rect screen = axScreenRect();
    const double height = barHeight();
    const double now = platform().scheduler->now();
    for (const WinItemRef& item : items) {
        if (!item->frame) {
            continue;
        }
        // A window this program is placing is looked at where it arrives (its arrival is a change
        // the bar hears of), or after the time it had if it never does.
        if (WindowActions::onItsWay(item->el, item->frame, now)) {
            // However many windows are on their way, one timer is enough, as the refresh looks at
            // all of them again. The flag goes back to false before that refresh, so a window
            // still being placed can start another wait.
            if (!std::exchange(m_placingLook, true)) {
                QPointer<Taskbar> self(this);
                platform().scheduler->after(WindowActions::placingTime, [self] {
                    if (self) {
                        self->m_placingLook = false;
                        self->m_manager->refreshSoon();
                    }
                });
            }
            continue;
        }
        const Rect f = *item->frame;
        if (auto size = keptAboveSize(f, item->minimized, item->fullScreen, screen, height)) {
            WindowActions::shared().resize(item->el, *size);
            // The shared item takes the new height at once, so code reading it later in the same
            // pass does not see the old frame. Position and width are kept.
            item->frame = Rect(f.minX(), f.minY(), f.width(), size->height);
        }
    }
}

const DateFormatter& Taskbar::formatter(const QString& pattern, const std::optional<QTimeZone>& zone)
{
    return ClockView::formatter(pattern, zone);
}

void Taskbar::updateClock()
{
    if (!m_covered && m_clock->refresh(*platform().scheduler)) {
        relayout();
    }
    // Also brings back a panel that was hidden by something other than auto-hide. This runs even
    // while the bar is covered.
    if (!m_panel->isVisible() && !autoHidden) {
        showPanel();
    }
}

double Taskbar::clockChangesIn() const
{
    return m_clock->secondsToChange(*platform().scheduler);
}

void Taskbar::openStart()
{
    m_startCtl->toggle();
}

QString Taskbar::taskViewTarget()
{
    return QStringLiteral("/System/Applications/Mission Control.app");
}

bool Taskbar::showTaskViewWhereInstalled()
{
    // Shown only where the overview it opens is installed: elsewhere it would lead nowhere. Asked
    // of what the catalogue holds: a catalogue read in the background answers again when it arrives.
    AppCatalogue* catalogue = platform().appCatalogue;
    const bool shown = Settings::taskView() && catalogue && catalogue->application(taskViewTarget());
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the whole panel is hidden, and would report a change where there was none.
    const bool was = !m_taskView->isHidden();
    m_taskView->setVisible(shown);
    return shown != was;
}

void Taskbar::openTaskView()
{
    if (AppCatalogue* catalogue = platform().appCatalogue) {
        catalogue->launch(taskViewTarget());
    }
}

void Taskbar::clockClicked()
{
    m_tray->showCalendar(m_clock);
}

void Taskbar::pinFolder()
{
    m_startCtl->close();
    QPointer<Taskbar> self(this);
    // Kept outside the block so that the dialog and the hold are both gone before the pins are
    // reloaded. The bar may be destroyed while the dialog runs, hence the check of self
    // afterwards.
    QStringList chosen;
    {
        PinPicker dialog(platform().appCatalogue);
        // A modal loop: the heartbeat and rebuilds wait, as during a menu.
        TrackingHold hold;
        if (dialog.exec() == QDialog::Accepted) {
            chosen = dialog.selectedFiles();
        }
    }
    if (self && !chosen.isEmpty()) {
        self->pinChosen(chosen);
    }
}

void Taskbar::pinChosen(const QStringList& paths)
{
    m_manager->pins().add(paths);
    reloadPins();
}

BarLayoutInput Taskbar::layoutInput() const
{
    QWidget* content = m_panel->content();
    // isVisibleTo() asks whether a view would show if its parent did. Widths therefore come out
    // right while the panel is hidden, as it is during building and auto-hide.
    auto hint = [](QWidget* w) {
        return w && w->isVisibleTo(w->parentWidget()) ? double(w->sizeHint().width()) : 0.0;
    };
    BarLayoutInput in;
    in.barWidth = content->width() > 0 ? content->width() : m_panel->frame().width();
    in.startWidth = m_startButton->width();
    // With both buttons hidden the group takes no width. An empty pin layout or task row is
    // counted as 0 in the same way.
    in.leftStackWidth = (m_searchBox->isVisibleTo(m_leftStack) || m_taskView->isVisibleTo(m_leftStack))
        ? m_leftStack->sizeHint().width()
        : 0;
    in.pinsWidth = m_pinsLayout->count() > 0 ? m_pinsLayout->sizeHint().width() : 0;
    in.tasksWidth = m_tasks->row()->count() > 0 ? m_tasks->row()->sizeHint().width() : 0;
    in.trayWidth
        = m_tray->view()->layout() && m_tray->view()->layout()->count() > 0 ? hint(m_tray->view()) : 0;
    in.clockWidth = hint(m_clock);
    in.centerIcons = Settings::centerIcons();
    return in;
}

double Taskbar::taskRowRoom() const
{
    BarLayoutInput in = layoutInput();
    // Asks for a row wider than any bar, so the width that comes back is the limit the layout sets
    // and not what the current buttons need.
    in.tasksWidth = std::numeric_limits<double>::max();
    return layOutBar(in).tasksWidth;
}

void Taskbar::relayout()
{
    QWidget* content = m_panel->content();
    const double height = content->height() > 0 ? content->height() : barHeight();
    // Both layouts cache their size hints, and layoutInput() reads those next; without this, added
    // or removed buttons would be measured at their old width.
    m_pinsLayout->invalidate();
    m_tasks->row()->invalidate();
    const BarLayoutInput in = layoutInput();
    const BarLayout out = layOutBar(in);

    // Centres a view vertically. With a bar 48 high, the left group is 44 high and sits at y = (48
    // - 44) / 2 = 2; a view of full height sits at 0.
    auto place = [height](QWidget* w, double x, double width, double h) {
        w->setGeometry(int(std::lround(x)), int(std::lround((height - h) / 2)), int(std::lround(width)),
            int(std::lround(h)));
    };
    BarLook::fitBackground(content);
    place(m_startButton, out.startX, in.startWidth, m_startButton->height());
    place(m_leftStack, out.leftStackX, in.leftStackWidth, height - 4);
    place(m_pins, out.pinsX, in.pinsWidth, height);
    // The row takes the width the layout grants, not the one it asked for, since the other views
    // may leave it less.
    place(m_tasks, out.tasksX, out.tasksWidth, height);
    place(m_tray->view(), out.trayX, in.trayWidth, height);
    place(m_clock, out.clockX, in.clockWidth, height);
    place(m_showDesktop, out.showDesktopX, BarLayout::showDesktopWidth, height);
    // Places the buttons inside their new bounds now, instead of when the event loop next gets to
    // the layouts.
    m_pinsLayout->activate();
    m_tasks->row()->activate();
}

bool Taskbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && themeLooksHeld() && m_panel && watched == m_panel->content()) {
        // Once this frame has gone out, not within it.
        platform().scheduler->post([] { releaseThemeLooks(); });
    }
    // m_panel is null while the panel is being destroyed, and the check keeps late events from
    // reaching relayout() then.
    if (m_panel && watched == m_panel->content() && event->type() == QEvent::Resize) {
        relayout();
    }
    // The base class returns false, so the content still handles its own paint and resize.
    return QObject::eventFilter(watched, event);
}

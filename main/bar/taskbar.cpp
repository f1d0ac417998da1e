#include "main/bar/taskbar.h"

#include "main/bar/auto_hide.h"
#include "main/bar/badges.h"
#include "main/bar/bar_layout.h"
#include "main/bar/bar_manager.h"
#include "main/bar/extras.h"
#include "main/bar/pins.h"
#include "main/bar/preview.h"
#include "main/bar/render_plan.h"
#include "main/bar/task_button.h"
#include "main/bar/tray.h"
#include "main/core/ax.h"
#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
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

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A plain fill: the blur (a dark translucent layer where the platform has no blur) and the tint.
class FillView : public QWidget {
public:
    FillView(const QColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Drawn stand-ins for the platform's symbol images.
QImage startSymbol(int side, const QColor& colour)
{
    return drawnSymbol(side, [&](QPainter& p) {
        const double gap = side * 0.12;
        const double cell = (side - gap) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                QPainterPath path;
                path.addRoundedRect(
                    QRectF(col * (cell + gap), row * (cell + gap), cell, cell), cell * 0.25, cell * 0.25);
                p.fillPath(path, colour);
            }
        }
    });
}

QImage magnifierSymbol(int side)
{
    return drawnSymbol(side, [&](QPainter& p) {
        p.setPen(QPen(Qt::white, std::max(1.5, side / 9.0), Qt::SolidLine, Qt::RoundCap));
        const double r = side * 0.3;
        p.drawEllipse(QPointF(side * 0.42, side * 0.42), r, r);
        p.drawLine(QPointF(side * 0.64, side * 0.64), QPointF(side * 0.9, side * 0.9));
    });
}

QImage taskViewSymbol(int side)
{
    return drawnSymbol(side, [&](QPainter& p) {
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRoundedRect(QRectF(side * 0.08, side * 0.22, side * 0.56, side * 0.56), 2, 2);
        p.drawRoundedRect(QRectF(side * 0.72, side * 0.3, side * 0.2, side * 0.4), 2, 2);
        p.drawLine(QPointF(side * 0.2, side * 0.9), QPointF(side * 0.52, side * 0.9));
    });
}

void removeArranged(QHBoxLayout* layout, QWidget* view)
{
    layout->removeWidget(view);
    view->hide();
    view->deleteLater();
}

} // namespace

BarPanel::BarPanel()
    : QWidget(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_content(new DropView(this))
{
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
    setFixedSize(g.size());
    setGeometry(g);
}

Taskbar::Taskbar(const ScreenInfo& screen, BarManager* manager)
    : m_manager(manager ? manager : &BarManager::shared())
{
    build(screen);
}

Taskbar::~Taskbar()
{
    // Cleared first: the panel's children send events to this filter while they are destroyed.
    delete std::exchange(m_panel, nullptr);
}

void Taskbar::build(const ScreenInfo& screen)
{
    m_tray = new Tray;
    m_tray->setParent(this);
    lastActive = platform().scheduler->now();
    m_displayID = screen.displayNumber;

    const Rect rect = barRect(screen);
    const double height = barHeight();
    m_panel = new BarPanel;
    m_panel->setFrame(rect);
    DropView* content = m_panel->content();

    QColor blur(28, 28, 30);
    blur.setAlphaF(float(0.92 * Settings::opacity()));
    auto* blurView = new FillView(blur, content);
    QColor tint = Settings::barColor();
    tint.setAlphaF(float(std::clamp(Settings::colorStrength(), 0.0, 1.0)));
    auto* tintView = new FillView(tint, content);
    for (QWidget* fill : { static_cast<QWidget*>(blurView), static_cast<QWidget*>(tintView) }) {
        fill->setObjectName(fill == blurView ? QStringLiteral("blur") : QStringLiteral("tint"));
    }

    QPointer<Taskbar> self(this);
    content->onDrop = [self](const QStringList& paths) {
        Pins::add(paths);
        if (self) {
            for (Taskbar* bar : self->m_manager->bars()) {
                bar->reloadOwnPins();
            }
            self->m_manager->refreshSoon();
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
    if (Settings::malvorLogo()) {
        const QImage logo = malvorLogo(height - 8);
        start->setIcon(QIcon(QPixmap::fromImage(logo)));
        start->setIconSize(logo.size());
        start->setFixedSize(int(startButtonWidth(logo.width())), int(height - 4));
    } else {
        start->setIcon(QIcon(QPixmap::fromImage(startSymbol(16, BarColors::blue()))));
        start->setIconSize(QSize(16, 16));
        start->setText(QStringLiteral(" Start"));
        start->setFixedSize(int(startButtonWidth(std::nullopt)), int(height - 4));
    }
    connect(start, &QPushButton::clicked, this, [self] {
        if (self) {
            self->openStart();
        }
    });
    m_startButton = start;

    m_tasks = new QWidget(content);
    m_tasksLayout = new QHBoxLayout(m_tasks);
    m_tasksLayout->setContentsMargins(0, 0, 0, 0);
    m_tasksLayout->setSpacing(4);

    m_clock = new QLabel(content);
    m_clock->setTextFormat(Qt::PlainText);
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_clock->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 11px; }"));
    m_clock->setToolTip(L(QStringLiteral("Click for calendar")));
    m_clock->installEventFilter(this);

    m_showDesktop = new ShowDesktopButton(content);
    m_showDesktop->setVisible(Settings::showDesktop());

    m_leftStack = new QWidget(content);
    auto* left = new QHBoxLayout(m_leftStack);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    const double boxHeight = height - 14;
    auto* search = new QPushButton(QStringLiteral("  ") + L(QStringLiteral("Search")), m_leftStack);
    search->setFocusPolicy(Qt::NoFocus);
    search->setIcon(QIcon(QPixmap::fromImage(magnifierSymbol(14))));
    search->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,178); background: rgba(255,255,255,31); "
                       "border: none; border-radius: %1px; text-align: left; padding-left: 8px; "
                       "font-size: 12px; }")
            .arg(boxHeight / 2));
    search->setFixedSize(170, int(boxHeight));
    search->setVisible(Settings::searchBox());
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
    taskView->setIcon(QIcon(QPixmap::fromImage(taskViewSymbol(18))));
    taskView->setToolTip(L(QStringLiteral("Task View: all desktops and windows")));
    taskView->setFixedSize(32, int(height - 4));
    taskView->setVisible(Settings::taskView());
    connect(taskView, &QPushButton::clicked, this, [self] {
        if (self) {
            self->openTaskView();
        }
    });
    m_taskView = taskView;
    left->addWidget(search, 0, Qt::AlignVCenter);
    left->addWidget(taskView, 0, Qt::AlignVCenter);

    // Left to right, as the user reads the bar.
    for (QWidget* view : { static_cast<QWidget*>(start), m_leftStack, m_pins, m_tasks, m_tray->view(),
             static_cast<QWidget*>(m_clock), m_showDesktop }) {
        view->setParent(content);
        view->raise();
        view->setVisible(view != m_showDesktop || Settings::showDesktop());
    }
    content->installEventFilter(this);

    m_panel->setFrame(rect);
    StartBar hooks;
    hooks.screenFrame = [this] { return screenFrame(); };
    hooks.barFrame = [this] { return m_panel->frame(); };
    hooks.apps = [this] { return m_apps; };
    hooks.pinFolder = [this] { pinFolder(); };
    hooks.reloadPins = [this] { reloadPins(); };
    m_startCtl = new StartController(this, std::move(hooks));
    showPanel();
    if (ShellWindows* shell = platform().shellWindows) {
        shell->makeBar(quintptr(m_panel->winId()), screen.frame, rect, Settings::barTop(),
            !Settings::autoHide() && Settings::keepAboveBar());
    }

    reloadOwnPins();
    m_manager->refreshSoon();
    loadApps();
    updateClock();
    relayout();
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
    QImage source;
    if (hasPlatform() && platform().appInfo) {
        source.load(platform().appInfo->resourceFolder() + QStringLiteral("/malvory-logo.png"));
    }
    if (source.isNull()) {
        return startSymbol(16, BarColors::blue());
    }
    const Size size = logoSize(Size { double(source.width()), double(source.height()) }, height);
    QImage image(int(size.width), int(std::lround(height)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, (height - size.height) / 2, size.width, size.height), source);
    return image;
}

ScreenInfo Taskbar::screen() const
{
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

namespace {

QList<QWidget*> arranged(const QHBoxLayout* layout)
{
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget()) {
            out.append(w);
        }
    }
    return out;
}

} // namespace

QList<QWidget*> Taskbar::arrangedTasks() const
{
    return arranged(m_tasksLayout);
}

QList<QWidget*> Taskbar::arrangedPins() const
{
    return arranged(m_pinsLayout);
}

PreviewController* Taskbar::previews()
{
    if (!m_previews) {
        m_previews = new PreviewController(this);
    }
    return m_previews;
}

void Taskbar::pinInPlace()
{
    const Rect r = barRect(screen());
    if (m_panel->frame() != r) {
        m_panel->setFrame(r);
    }
    if (!autoHidden) {
        showPanel();
    }
}

void Taskbar::teardown()
{
    m_tray->teardown();
    previews()->hide();
    m_startCtl->close();
    m_panel->hide();
}

void Taskbar::loadApps()
{
    m_apps
        = platform().appCatalogue ? platform().appCatalogue->installedApplications() : QList<InstalledApp>();
}

void Taskbar::toggle(const WinItemRef& item)
{
    WindowActions::shared().toggle(item);
    m_manager->refreshSoon();
}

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
    RenderInputs in;
    in.groupByApp = Settings::groupByApp();
    in.showTitles = Settings::showTitles();
    in.badgesOn = Settings::badges();
    in.flashOn = Settings::attentionFlash();
    in.iconSize = Settings::iconSize();
    in.barWidth = m_panel->frame().width();
    in.pins = Pins::all();
    in.appOrder = Settings::appOrder();
    BarManager* manager = m_manager;
    in.badgeFor = [manager](const AppRef& app) { return Badges::label(app, manager->badges()); };
    in.isFlashing = [manager](const QString& key) { return manager->isFlashing(key); };
    in.pinIdentifier = [](const QString& path) -> std::optional<QString> {
        AppCatalogue* catalogue = platform().appCatalogue;
        auto app = catalogue ? catalogue->application(path) : std::nullopt;
        if (app && !app->bundleIdentifier.isEmpty()) {
            return app->bundleIdentifier;
        }
        return std::nullopt;
    };
    in.pinOrderKey = [](const QString& path) { return Pins::orderKey(path); };

    const auto groups = groupWindows(windows, in.groupByApp);
    const QString signature = renderSignature(windows, groups, in);
    if (signature == lastSignature) {
        return;
    }
    lastSignature = signature;
    ++m_rebuilds;
    // Only a rebuild asks which pins are applications: that may read the disk, and the heartbeat
    // renders every 0.7 s.
    for (const QString& path : std::as_const(in.pins)) {
        if (Pins::isApp(path)) {
            in.pinnedApps.append(path);
        }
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
        if (old && !views.contains(old.data()) && m_tasksLayout->indexOf(old.data()) < 0) {
            old->deleteLater();
        }
    }
    m_iconCache = fresh;

    for (QWidget* arranged : arrangedTasks()) {
        if (!views.contains(arranged)) {
            removeArranged(m_tasksLayout, arranged);
        }
    }
    for (int i = 0; i < views.size(); ++i) {
        QLayoutItem* at = m_tasksLayout->itemAt(i);
        if (at && at->widget() == views[i]) {
            continue;
        }
        if (m_tasksLayout->indexOf(views[i]) >= 0) {
            m_tasksLayout->removeWidget(views[i]);
        }
        m_tasksLayout->insertWidget(i, views[i], 0, Qt::AlignVCenter);
        views[i]->show();
    }
    relayout();
}

QWidget* Taskbar::viewFor(const RenderEntry& entry, QHash<QString, QPointer<QWidget>>& fresh)
{
    const QPointer<QWidget> old = m_iconCache.value(entry.cacheKey);
    if (entry.kind == RenderEntry::Kind::Pin) {
        auto* button = qobject_cast<PinButton*>(old.data());
        if (!button) {
            button = new PinButton(entry.pinPath, m_tasks);
        }
        button->onChange = pinChangeHandler();
        fresh.insert(entry.cacheKey, button);
        return button;
    }
    if (auto* button = qobject_cast<TaskButton*>(old.data()); button && !fresh.contains(entry.cacheKey)) {
        button->update(entry.items);
        fresh.insert(entry.cacheKey, button);
        return button;
    }
    auto* button = new TaskButton(entry.items, entry.width, this, entry.badge, entry.flashing);
    button->setParent(m_tasks);
    if (!fresh.contains(entry.cacheKey)) {
        fresh.insert(entry.cacheKey, button);
    }
    return button;
}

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
    for (QWidget* view : arrangedPins()) {
        removeArranged(m_pinsLayout, view);
    }
    const QStringList folders = Pins::folders();
    const QStringList order = Settings::appOrder();
    for (qsizetype i : rankOrder(folders, order)) {
        auto* button = new PinButton(folders[i], m_pins);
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

void Taskbar::reloadPins()
{
    for (Taskbar* bar : m_manager->bars()) {
        bar->reloadOwnPins();
    }
    m_manager->refreshSoon();
}

void Taskbar::autoHideTick()
{
    if (platform().screens->screens().isEmpty()) {
        return;
    }
    if (Settings::autoHide()) {
        const QPoint cursor = QCursor::pos() - qtOrigin();
        const Point pointer
            = toInterfacePoint(Point { double(cursor.x()), double(cursor.y()) }, mainScreenHeight());
        const bool busy = (m_startCtl && m_startCtl->panel()->isVisible()) || previews()->isVisible();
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
    if (autoHidden) {
        autoHidden = false;
        showPanel();
    }
}

void Taskbar::keepWindowsAboveBar(const QList<WinItemRef>& items)
{
    if (!Settings::keepAboveBar() || Settings::barTop() || Settings::autoHide() || items.isEmpty()) {
        return;
    }
    const Rect screen = axScreenRect();
    const double height = barHeight();
    for (const WinItemRef& item : items) {
        if (!item->frame) {
            continue;
        }
        const Rect f = *item->frame;
        if (auto size = keptAboveSize(f, item->minimized, item->fullScreen, screen, height)) {
            WindowActions::shared().resize(item->el, *size);
            item->frame = Rect(f.minX(), f.minY(), f.width(), size->height);
        }
    }
}

const DateFormatter& Taskbar::formatter(const QString& pattern, const std::optional<QTimeZone>& zone)
{
    static std::map<QString, DateFormatter> formatters;
    const QString key = pattern + QLatin1Char('|') + (zone ? QString::fromUtf8(zone->id()) : QString());
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        found = formatters.emplace(key, DateFormatter(pattern, zone)).first;
    }
    return found->second;
}

void Taskbar::updateClock()
{
    const QDateTime now = platform().scheduler->currentDateTime();
    QString text
        = formatter(Settings::smallBar() ? clockPatternSmall : clockPatternNormal, std::nullopt).string(now);
    if (Settings::clockSecondZone()) {
        const QString id = Settings::secondZone();
        if (auto zone = clockZone(id)) {
            text = clockText(text, zoneLabel(id), formatter(clockPatternSmall, zone).string(now));
        }
    }
    if (m_clock->text() != text) {
        m_clock->setText(text);
        relayout();
    }
    if (!m_panel->isVisible() && !autoHidden) {
        showPanel();
    }
}

void Taskbar::showNoPermission()
{
    if (lastSignature == QLatin1String("noperm")) {
        return;
    }
    lastSignature = QStringLiteral("noperm");
    m_iconCache.clear();
    for (QWidget* view : arrangedTasks()) {
        removeArranged(m_tasksLayout, view);
    }
    auto* hint = new QLabel(
        L(QStringLiteral("Allow Malvory in System Settings → Privacy & Security → Accessibility")), m_tasks);
    hint->setTextFormat(Qt::PlainText);
    hint->setObjectName(QStringLiteral("permissionHint"));
    hint->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(BarColors::yellow().name()));
    m_tasksLayout->addWidget(hint, 0, Qt::AlignVCenter);
    hint->show();
    relayout();
}

void Taskbar::openStart()
{
    m_startCtl->toggle();
}

void Taskbar::openTaskView()
{
    if (AppCatalogue* catalogue = platform().appCatalogue) {
        catalogue->launch(QStringLiteral("/System/Applications/Mission Control.app"));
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
    QStringList chosen;
    {
        QFileDialog dialog(nullptr, L(QStringLiteral("Choose folders or apps to pin to the taskbar")));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setLabelText(QFileDialog::Accept, L(QStringLiteral("Pin")));
        // Several folders at once: the dialog's own views allow one unless told otherwise.
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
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
    Pins::add(paths);
    for (Taskbar* bar : m_manager->bars()) {
        bar->reloadOwnPins();
    }
    m_manager->refreshSoon();
}

void Taskbar::relayout()
{
    QWidget* content = m_panel->content();
    const double height = content->height() > 0 ? content->height() : barHeight();
    auto hint = [](QWidget* w) {
        return w && w->isVisibleTo(w->parentWidget()) ? double(w->sizeHint().width()) : 0.0;
    };
    m_pinsLayout->invalidate();
    m_tasksLayout->invalidate();

    BarLayoutInput in;
    in.barWidth = content->width() > 0 ? content->width() : m_panel->frame().width();
    in.startWidth = m_startButton->width();
    in.leftStackWidth = (m_searchBox->isVisibleTo(m_leftStack) || m_taskView->isVisibleTo(m_leftStack))
        ? m_leftStack->sizeHint().width()
        : 0;
    in.pinsWidth = m_pinsLayout->count() > 0 ? m_pinsLayout->sizeHint().width() : 0;
    in.tasksWidth = m_tasksLayout->count() > 0 ? m_tasksLayout->sizeHint().width() : 0;
    in.trayWidth
        = m_tray->view()->layout() && m_tray->view()->layout()->count() > 0 ? hint(m_tray->view()) : 0;
    in.clockWidth = hint(m_clock);
    in.centerIcons = Settings::centerIcons();
    const BarLayout out = layOutBar(in);

    auto place = [height](QWidget* w, double x, double width, double h) {
        w->setGeometry(int(std::lround(x)), int(std::lround((height - h) / 2)), int(std::lround(width)),
            int(std::lround(h)));
    };
    for (QWidget* fill : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (fill->objectName() == QLatin1String("blur") || fill->objectName() == QLatin1String("tint")) {
            fill->setGeometry(content->rect());
            fill->lower();
        }
    }
    place(m_startButton, out.startX, in.startWidth, m_startButton->height());
    place(m_leftStack, out.leftStackX, in.leftStackWidth, height - 4);
    place(m_pins, out.pinsX, in.pinsWidth, height);
    place(m_tasks, out.tasksX, out.tasksWidth, height);
    place(m_tray->view(), out.trayX, in.trayWidth, height);
    place(m_clock, out.clockX, in.clockWidth, height);
    place(m_showDesktop, out.showDesktopX, BarLayout::showDesktopWidth, height);
    m_pinsLayout->activate();
    m_tasksLayout->activate();
}

bool Taskbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_clock && event->type() == QEvent::MouseButtonPress) {
        clockClicked();
        return true;
    }
    if (m_panel && watched == m_panel->content() && event->type() == QEvent::Resize) {
        relayout();
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Builds the strip of buttons and keeps each one's look in step with the system. News comes in
 * through observers, timers and the network watch, whose callbacks hold a weak pointer to the tray
 * and end in an update method that draws from the last known state. Sound calls run on a queue and
 * answer later, so the volume button shows the former answer until a new one comes. Clicks open a
 * pop-over, a menu, a system link or a screen capture. teardown() ends the timers and observers
 * and has an effect only once; the destructor calls it too.
 */
#include "main/bar/tray/tray.h"

#include "main/bar/clipboard/clip_history.h"
#include "main/bar/tray/awake.h"
#include "main/bar/tray/bar_clock.h"
#include "main/bar/tray/quick_settings.h"
#include "main/bar/tray/tray_buttons.h"
#include "main/bar/tray/tray_look.h"
#include "main/bar/tray/tray_popover.h"
#include "main/bar/tray/weather.h"
#include "main/core/localization.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "platform/port/platform.h"
#include "platform/port/screen_capture.h"
#include "platform/port/system_links.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QVBoxLayout>

#include <mutex>

TrayPorts TrayPorts::of(const Platform& p)
{
    // The values are matched by position, so their order must stay that of the fields in
    // TrayPorts.
    return { p.scheduler, p.systemStatus, p.network, p.soundOutput, p.systemLinks };
}

namespace {

QVBoxLayout* popoverStack(QWidget* box)
{
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return stack;
}

void openLink(SystemLinks* links, SystemLink link)
{
    if (links) {
        links->open(link);
    }
}

// The platform's weekday letters ("EEEE") are Qt's "dddd".
QString weekdayPattern(QString pattern)
{
    // The longer run goes first: replacing "EEE" first would turn "EEEE" into "dddE".
    pattern.replace(QStringLiteral("EEEE"), QStringLiteral("dddd"));
    pattern.replace(QStringLiteral("EEE"), QStringLiteral("ddd"));
    return pattern;
}

} // namespace

// The order of the steps matters. The buttons exist before anything draws on them, the battery
// flag and the sound observer are settled before the update() call below and before the choice
// whether to poll, and a first CPU reading is taken before updateMeters().
Tray::Tray(TrayPorts ports, QObject* parent)
    : QObject(parent)
    , m_ports(ports)
    , m_sound(ports.scheduler, ports.sound)
    , m_view(new QWidget)
{
    auto* strip = new QHBoxLayout(m_view);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);

    // The order of these calls is the order of the buttons along the strip.
    m_meters = addButton(new MeterButton);
    m_awake = addButton(new TrayButton);
    m_quick = addButton(new TrayButton);
    m_clip = addButton(new TrayButton);
    m_snip = static_cast<SnipButton*>(addButton(new SnipButton));
    m_wifi = addButton(new TrayButton);
    m_volume = static_cast<ScrollButton*>(addButton(new ScrollButton));
    m_battery = addButton(new TrayButton);
    m_weather = addButton(new TrayButton);

    m_meters->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_meters->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: "
                                           "transparent; font-size: 9px; font-weight: 500; }"));
    m_meters->setToolTip(
        L(QStringLiteral("CPU and memory use. Click to open Activity Monitor (Task Manager).")));
    // As wide as its widest figures: new figures neither shift the tray nor lay the bar out again.
    int metersWidth = 0;
    // Measured after the style sheet is set, because its font decides the size hint. The widest of
    // the three texts wins, and the text is cleared again afterwards.
    for (int figure : { 100, 88, 0 }) {
        m_meters->setText(TrayLook::meters(figure, figure).title);
        metersWidth = std::max(metersWidth, m_meters->sizeHint().width());
    }
    m_meters->setText(QString());
    m_meters->setFixedWidth(metersWidth);
    m_meters->setVisible(Settings::showMeters());
    m_snip->setVisible(Settings::trayScreenshot());
    m_wifi->setVisible(Settings::trayWifi());
    m_volume->setVisible(Settings::trayVolume());
    connect(m_meters, &QToolButton::clicked, this, &Tray::metersClicked);

    m_clip->setSymbol(QStringLiteral("doc.on.clipboard"));
    m_clip->setToolTip(L(QStringLiteral("Clipboard history")));
    m_clip->setVisible(Settings::clipboardHistory());
    connect(m_clip, &QToolButton::clicked, this, &Tray::clipClicked);

    m_snip->setSymbol(QStringLiteral("camera.viewfinder"));
    m_snip->setToolTip(L(QStringLiteral("Screenshot an area (copied to clipboard)")) + QStringLiteral("\n")
        + L(QStringLiteral("Right-click for more options")));
    m_snip->tray = this;
    connect(m_snip, &QToolButton::clicked, this, &Tray::snipClicked);

    connect(m_wifi, &QToolButton::clicked, this, &Tray::wifiClicked);
    connect(m_volume, &QToolButton::clicked, this, &Tray::volumeClicked);
    // The callbacks given to the scheduler, the observers and the ports are not Qt connections and
    // do not end with the tray by themselves, so each checks this pointer first.
    QPointer<Tray> weak(this);
    m_volume->onScroll = [weak](double amount) {
        if (weak) {
            weak->volumeScrolled(amount);
        }
    };

    connect(m_awake, &QToolButton::clicked, this, &Tray::awakeClicked);
    m_awake->setVisible(Settings::awakeButton());
    updateAwake();
    m_observers.push_back(NotificationCenter::shared().observe(Awake::changed, [weak] {
        if (weak) {
            weak->updateAwake();
        }
    }));

    m_quick->setSymbol(QStringLiteral("switch.2"));
    m_quick->setToolTip(L(QStringLiteral("Quick Settings")));
    m_quick->setVisible(Settings::quickSettings());
    connect(m_quick, &QToolButton::clicked, this, &Tray::quickClicked);

    connect(m_weather, &QToolButton::clicked, this, &Tray::weatherClicked);
    m_weather->setVisible(Settings::weather());
    Scheduler* scheduler = m_ports.scheduler;
    if (scheduler) {
        m_timers.push_back(scheduler->every(60, 6, [weak] {
            if (weak) {
                weak->updateWeather();
            }
        }));
    }
    // The first frame went with drawn symbols: the theme's own now.
    m_observers.push_back(NotificationCenter::shared().observe(themeLooksReleased, [weak] {
        if (!weak) {
            return;
        }
        for (TrayButton* button : weak->m_view->findChildren<TrayButton*>()) {
            // A button without a symbol has nothing to look up again.
            if (!button->symbol().isEmpty()) {
                button->lookAgain();
            }
        }
    }));
    m_observers.push_back(NotificationCenter::shared().observe(Weather::updated, [weak] {
        if (weak) {
            weak->updateWeather();
        }
    }));
    updateWeather();

    connect(m_battery, &QToolButton::clicked, this, &Tray::batteryClicked);
    // The meters keep the width measured above, and the weather button is left out because its
    // text varies in length.
    for (TrayButton* b :
        std::initializer_list<TrayButton*> { m_awake, m_quick, m_clip, m_snip, m_wifi, m_volume }) {
        b->setFixedWidth(30);
    }

    if (m_ports.network) {
        m_pathWatch = m_ports.network->watch([weak](NetworkPath path) {
            if (weak) {
                weak->applyNetwork(path);
            }
        });
    }

    // An idle desktop then costs no reads of the volume.
    if (m_ports.sound && m_sound.available() && Settings::trayVolume()) {
        m_soundObserver = m_ports.sound->observeChanges([weak] {
            if (weak) {
                weak->volumeChanged();
            }
        });
    }
    // A machine without a battery of its own does not grow one while the shell runs.
    m_hasBattery = m_ports.status && Settings::trayBattery() && m_ports.status->batteryInfo().has_value();
    update();
    // The battery tells of no change, nor does a sound server that cannot be listened to: those are
    // looked at every 5 s. The network and a server that tells are heard of; an idle desktop without
    // a battery then costs the tray no wake but the meters'. The polls, the clipboard's and the
    // bar's beat allow some slack: the system wakes the shell once for several of them.
    const bool volumePolls = Settings::trayVolume() && m_sound.available() && !m_soundObserver;
    if (scheduler && (m_hasBattery || volumePolls)) {
        m_pollTimer = scheduler->every(5, 0.5, [weak] {
            if (weak) {
                weak->update();
            }
        });
        // Kept in m_timers as well, since that list is what teardown() cancels.
        m_timers.push_back(*m_pollTimer);
    }

    if (m_ports.status) {
        // Only a baseline: CPU use is worked out from the difference between two readings.
        m_prevCPU = m_ports.status->cpuTicks();
    }
    updateMeters();
    startMeters();
    // A strip that is hidden shows nothing: its meters are not read until it is shown again.
    m_view->installEventFilter(this);
}

// Starts the timer unless one is running, so it can be called again without harm. Nothing starts
// after teardown, while the strip is covered, or with the meters switched off.
void Tray::startMeters()
{
    if (!m_ports.scheduler || m_meterTimer || m_tornDown || m_covered || !Settings::showMeters()) {
        return;
    }
    QPointer<Tray> weak(this);
    // With slack, so that a reading shares a wake with another timer where one comes near; the
    // figures span the time between two readings whenever they come.
    m_meterTimer = m_ports.scheduler->every(2, 0.7, [weak] {
        if (weak) {
            weak->updateMeters();
        }
    });
}

void Tray::stopMeters()
{
    if (m_meterTimer && m_ports.scheduler) {
        m_ports.scheduler->cancel(*m_meterTimer);
    }
    // startMeters() takes a set id to mean a running timer, so the id has to go with the timer. It
    // is not in m_timers, which is why teardown() calls this method separately.
    m_meterTimer.reset();
}

// Stops the meters when the strip is hidden. When it is shown again they are read at once, not
// only at the first tick. The old CPU reading is kept meanwhile, so the first figure afterwards is
// the average over the whole pause. The event itself passes on to the strip.
bool Tray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Hide) {
            stopMeters();
        } else if (event->type() == QEvent::Show && !m_meterTimer && !m_tornDown && !m_covered) {
            updateMeters();
            startMeters();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Tray::setCovered(bool covered)
{
    if (covered == m_covered) {
        return;
    }
    m_covered = covered;
    if (covered) {
        // Two conditions can hold the meters back, covered and hidden. Uncovering a hidden strip
        // starts nothing; the Show event does that later, and it checks m_covered in turn.
        stopMeters();
    } else if (!m_tornDown && m_view->isVisible()) {
        updateMeters();
        startMeters();
    }
}

Tray::~Tray()
{
    // Has no effect when the bar has already torn the tray down.
    teardown();
    // The bar's layout normally owns the strip; one never placed goes with the tray.
    if (m_view && !m_view->parent()) {
        delete m_view;
    }
}

namespace {

int buttonHeight()
{
    // Eight less than the bar's height, but at least 1: a bar of 40 gives 32, while one of 6 would
    // give -2 and is raised to 1.
    return std::max(1, int(Settings::barHeight() - 8));
}

} // namespace

TrayButton* Tray::addButton(TrayButton* button)
{
    button->setFixedHeight(buttonHeight());
    // The layout makes the strip the button's parent, and so its owner. The same pointer is
    // returned, which is what lets the constructor cast it back to the type it has just made.
    m_view->layout()->addWidget(button);
    return button;
}

// Heights are fixed when a button is added, so a later change of the bar's height reaches the
// buttons only through this call.
void Tray::fitHeight()
{
    for (TrayButton* button : m_view->findChildren<TrayButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setFixedHeight(buttonHeight());
    }
}

void Tray::teardown()
{
    if (m_tornDown) {
        return;
    }
    // Set before anything is cancelled: an answer still on its way from the sound queue sees the
    // flag and leaves the buttons alone.
    m_tornDown = true;
    if (m_ports.scheduler) {
        for (TimerId id : m_timers) {
            m_ports.scheduler->cancel(id);
        }
    }
    m_timers.clear();
    m_pollTimer.reset();
    stopMeters();
    for (ObserverId id : m_observers) {
        NotificationCenter::shared().removeObserver(id);
    }
    m_observers.clear();
    m_pathWatch.reset();
    if (m_soundObserver) {
        // An observer is made only when there is a sound port, so the port needs no check here.
        m_ports.sound->removeObserver(*m_soundObserver);
        m_soundObserver.reset();
    }
    closePopover();
}

void Tray::applyNetwork(NetworkPath path)
{
    // Kept because each update() draws the Wi-Fi button from the last path, whatever caused the
    // update.
    m_path = path;
    update();
}

void Tray::applyVolume(VolumeState state)
{
    // The next update() redraws this state, and the volume pop-over starts its controls from it.
    m_lastVolume = state;
    m_volume->setLook(TrayLook::volume(state));
    m_volume->setVisible(Settings::trayVolume());
}

// Redraws the Wi-Fi, volume and battery buttons. With a sound observer the volume is read only
// when it is marked stale; without one each call asks for a new reading, which is how the poll
// timer keeps it current.
void Tray::update()
{
    if (m_tornDown) {
        return;
    }
    TrayButtonLook network = TrayLook::network(m_path);
    network.hidden = !Settings::trayWifi();
    m_wifi->setLook(network);

    if (!Settings::trayVolume()) {
        // Also puts the kept state back to its default, so an old level does not show when the
        // button is switched on again.
        applyVolume({});
    } else {
        // Shows the last answer now and the new one when it comes.
        applyVolume(m_lastVolume);
        if (!m_soundObserver && m_ports.sound && !m_ports.sound->mayAnswer()) {
            // Nothing could answer a read: none is sent to the sound queue, and the button says so.
            applyVolume({ 0, false, false });
        } else if (!m_soundObserver || m_volumeStale) {
            readVolume();
        }
    }

    // m_hasBattery is true only with a status port, so the pointer is not checked again.
    const auto battery = m_hasBattery ? m_ports.status->batteryInfo() : std::nullopt;
    m_battery->setLook(TrayLook::battery(battery, Settings::trayBattery()));
}

void Tray::readVolume()
{
    // A server that hangs costs its time-out on the sound queue, and reads do not pile up behind
    // it; what is left stale is read when the call out comes back.
    if (m_sound.busy()) {
        return;
    }
    // Cleared when the read is sent, not when it returns: a change reported in between sets the
    // mark again, and the callback below then reads once more.
    m_volumeStale = false;
    QPointer<Tray> weak(this);
    m_sound.read([weak](VolumeState state) {
        if (weak && !weak->m_tornDown) {
            weak->applyVolume(state);
            if (weak->m_volumeStale) {
                weak->readVolume();
            }
        }
    });
}

void Tray::volumeChanged()
{
    if (m_tornDown || !Settings::trayVolume()) {
        return;
    }
    // Marked before the attempt: while another call is out readVolume() returns at once, and the
    // mark is what makes a later read happen.
    m_volumeStale = true;
    readVolume();
}

void Tray::updateAwake()
{
    m_awake->setLook(TrayLook::awake(Awake::isOn()));
    m_awake->setVisible(Settings::awakeButton());
}

void Tray::updateWeather()
{
    const Weather& w = Weather::shared();
    // Also hides the button while no text has arrived yet, so an empty button does not take up
    // room.
    if (!Settings::weather() || w.text().isEmpty()) {
        m_weather->hide();
        return;
    }
    m_weather->setSymbol(w.symbol());
    m_weather->setText(QStringLiteral(" ") + w.text());
    m_weather->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_weather->setToolTip(w.summary() + QStringLiteral(" ") + w.text() + QStringLiteral("\n")
        + L(QStringLiteral("Click to open Weather")));
    m_weather->show();
}

void Tray::updateMeters()
{
    if (!Settings::showMeters() || m_tornDown) {
        return;
    }
    // A failed reading is skipped, and so is one whose counters went back (they were reset): either
    // would otherwise show as a burst of use. The next good reading is measured from this one.
    const std::optional<CpuTicks> now = m_ports.status ? m_ports.status->cpuTicks() : std::nullopt;
    if (now) {
        if (m_prevCPU) {
            if (auto cpu = TrayLook::cpuPercent(*m_prevCPU, *now)) {
                // Kept as a member, so a skipped reading leaves the former CPU figure beside a new
                // memory figure.
                m_lastCpu = *cpu;
            }
        }
        m_prevCPU = now;
    }
    // Without a status port both readings are missing, and memory counts as 0.
    const int memory = m_ports.status ? m_ports.status->memoryPercent() : 0;
    // The meters show whole percentages: a reading that rounds to the figures shown is not drawn,
    // and nothing is made for it.
    const std::pair shown { m_lastCpu, memory };
    if (m_shownMeters == shown) {
        return;
    }
    m_shownMeters = shown;
    const MeterLook look = TrayLook::meters(m_lastCpu, memory);
    m_meters->setText(look.title);
    m_meters->setToolTip(look.toolTip);
}

// ---- Pop-overs ----

void Tray::show(QWidget* content, QWidget* from)
{
    // One pop-over at a time: the old one is hidden before m_popover takes the new one.
    closePopover();
    auto* popover = new Popover(content);
    m_popover = popover;
    QPointer<Tray> weak(this);
    connect(popover, &Popover::closed, this, [weak, popover] {
        // A pop-over may report its closing after another has taken its place; the comparison
        // keeps it from clearing the newer pointer.
        if (weak && weak->m_popover == popover) {
            weak->m_popover = nullptr;
        }
    });
    popover->showFrom(from, Settings::barTop());
}

void Tray::closePopover()
{
    if (Popover* p = m_popover) {
        // Cleared before hide(), so a closed signal raised by the hiding finds nothing left to
        // clear.
        m_popover = nullptr;
        p->hide();
    }
}

void Tray::volumeClicked()
{
    auto* box = new QWidget;
    auto* stack = popoverStack(box);
    auto* row = new QHBoxLayout;
    auto* image = new QLabel;
    image->setPixmap(symbolIcon(QStringLiteral("speaker.wave.2.fill"), Qt::white).pixmap(18, 18));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("volumeSlider"));
    slider->setRange(0, 100);
    slider->setFixedWidth(200);
    // Set before the signals are connected below, so showing the last reading sends no change to
    // the server.
    slider->setValue(m_lastVolume.level);
    row->addWidget(image);
    row->addWidget(slider);
    stack->addLayout(row);
    auto* mute = new QCheckBox(L(QStringLiteral("Mute")));
    mute->setObjectName(QStringLiteral("mute"));
    mute->setChecked(m_lastVolume.muted);
    stack->addWidget(mute);

    QPointer<Tray> weak(this);
    // Runs once a change has been made. Without a sound observer update() then reads the new
    // volume back; with one it redraws the last answer, and the observer brings the new one.
    auto redraw = [weak] {
        if (weak) {
            weak->update();
        }
    };
    connect(
        slider, &QSlider::valueChanged, this, [this, redraw](int value) { m_sound.setLevel(value, redraw); });
    connect(mute, &QCheckBox::toggled, this, [this, redraw](bool on) { m_sound.setMuted(on, redraw); });
    show(box, m_volume);
    // The controls start from the last reading and follow the server's answer, unless moved first.
    QPointer<QSlider> weakSlider(slider);
    QPointer<QCheckBox> weakMute(mute);
    // The start state is copied, because m_lastVolume may change before the answer comes. A
    // control still at its start value counts as not moved: from a start of 40 and an answer of
    // 55, a slider at 40 goes to 55, while one dragged to 70 stays.
    m_sound.read([weakSlider, weakMute, start = m_lastVolume](VolumeState state) {
        if (weakSlider && weakSlider->value() == start.level) {
            // Without the blocker the level just read would go out through setLevel(), which also
            // clears mute, so merely opening the pop-over could unmute the sound.
            const QSignalBlocker block(weakSlider.data());
            weakSlider->setValue(state.level);
        }
        if (weakMute && weakMute->isChecked() == start.muted) {
            const QSignalBlocker block(weakMute.data());
            weakMute->setChecked(state.muted);
        }
    });
}

void Tray::volumeScrolled(double amount)
{
    if (!Settings::volumeScroll()) {
        return;
    }
    QPointer<Tray> weak(this);
    // Only the sign of the amount counts: each call moves the level by 4 of 100, however far the
    // wheel turned.
    m_sound.nudge(amount > 0 ? 4 : -4, [weak] {
        if (weak) {
            weak->update();
        }
    });
}

// The long form of zoneLabel(): "America/New_York" gives "New York" instead of "NEW". An
// identifier without parts gives an empty text.
QString Tray::zoneName(const QString& identifier)
{
    if (identifier == QLatin1String("Pacific/Honolulu")) {
        return L(QStringLiteral("Hawaii"));
    }
    const QStringList parts = identifier.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : QString(parts.last()).replace(QLatin1Char('_'), QLatin1Char(' '));
}

void Tray::showCalendar(QWidget* from)
{
    // One moment serves the heading, the selected day and the second zone, so they cannot disagree
    // when the minute or the day turns while the view is built.
    const QDateTime now
        = m_ports.scheduler ? m_ports.scheduler->currentDateTime() : QDateTime::currentDateTime();
    auto* box = new QWidget;
    auto* stack = popoverStack(box);
    auto* heading
        = new QLabel(DateFormatter(weekdayPattern(QStringLiteral("EEEE, MMMM d")), std::nullopt).string(now));
    heading->setObjectName(QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px;"));
    auto* picker = new QCalendarWidget;
    picker->setSelectedDate(now.toLocalTime().date());
    picker->setGridVisible(false);
    stack->addWidget(heading);
    stack->addWidget(picker);

    const QString zoneId = Settings::secondZone();
    // An empty or unknown identifier adds no line. Whether the clock itself shows the second zone
    // is not asked here.
    if (auto zone = clockZone(zoneId)) {
        // The pattern is rewritten twice: weekdayPattern() makes it "h:mm a, ddd MMM d", then the
        // formatter turns the a into AP. The day is included because it can differ from the local
        // one.
        const QString time
            = DateFormatter(weekdayPattern(QStringLiteral("h:mm a, EEE MMM d")), zone).string(now);
        auto* line = new QLabel(zoneName(zoneId) + QStringLiteral(":  ") + time);
        line->setObjectName(QStringLiteral("secondZone"));
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500;"));
        stack->addWidget(line);
    }

    if (m_ports.links && m_ports.links->available(SystemLink::Calendar)) {
        auto* open = new QPushButton(L(QStringLiteral("Open Calendar")));
        connect(open, &QPushButton::clicked, this, &Tray::openCalendar);
        stack->addWidget(open);
    }
    show(box, from);
}

void Tray::openCalendar()
{
    closePopover();
    openLink(m_ports.links, SystemLink::Calendar);
}

void Tray::quickClicked()
{
    show(QuickSettings::shared().content(), m_quick);
}

// ---- Menus and links ----

void Tray::clipClicked()
{
    QMenu* menu = ClipHistory::shared().menu(); // deletes itself once hidden
    // On a bar at the top the menu starts at the button's lower edge. On a bar at the bottom it
    // starts at the upper edge, and popup() shifts it to fit on the screen.
    menu->popup(m_clip->mapToGlobal(QPoint(0, Settings::barTop() ? m_clip->height() : 0)));
}

void Tray::showSnipMenu(const QPoint& globalPos)
{
    auto* menu = new QMenu(m_view);
    // The strip is the menu's parent and outlives it, so without this each opening would leave one
    // more menu behind.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L(QStringLiteral("Area")), this, &Tray::snipClicked);
    menu->addAction(L(QStringLiteral("Window")), this, &Tray::snipWindow);
    menu->addAction(L(QStringLiteral("Full screen")), this, &Tray::snipScreen);
    menu->addAction(L(QStringLiteral("Area, then mark up")), this, &Tray::snipMarkup);
    if (m_ports.links && m_ports.links->available(SystemLink::ScreenshotTool)) {
        menu->addSeparator();
        menu->addAction(
            L(QStringLiteral("Screenshot toolbar (record video, timer)…")), this, &Tray::snipToolbar);
    }
    menu->popup(globalPos);
}

void Tray::metersClicked()
{
    // A handler set from outside takes precedence over the system's own task manager.
    if (openTaskManager) {
        openTaskManager();
    } else {
        openLink(m_ports.links, SystemLink::TaskManager);
    }
}

void Tray::awakeClicked()
{
    Awake::toggle();
}

void Tray::snipClicked()
{
    // The flags are read by captureKind(): "-i" lets the user choose on the screen, "-w" makes
    // that a window, and "-u" adds marking up.
    capture(Settings::screenshotMarkup() ? QStringList { "-i", "-u" } : QStringList { "-i" });
}

void Tray::snipWindow()
{
    capture({ "-i", "-w" });
}

void Tray::snipScreen()
{
    capture({});
}

void Tray::snipMarkup()
{
    capture({ "-i", "-u" });
}

void Tray::snipToolbar()
{
    openLink(m_ports.links, SystemLink::ScreenshotTool);
}

void Tray::wifiClicked()
{
    if (m_ports.links && m_ports.links->available(SystemLink::NetworkSettings)) {
        m_ports.links->open(SystemLink::NetworkSettings);
        return;
    }
    // Connections are set up through NetworkManager's own tools: without them the click would
    // seem to be lost.
    auto* box = new QWidget;
    auto* stack = popoverStack(box);
    auto* note = new QLabel(L(QStringLiteral("No network settings on this computer: connections are set up "
                                             "with NetworkManager, which is not installed.")));
    note->setObjectName(QStringLiteral("networkNote"));
    note->setWordWrap(true);
    note->setFixedWidth(260);
    stack->addWidget(note);
    show(box, m_wifi);
}

void Tray::batteryClicked()
{
    openLink(m_ports.links, SystemLink::BatterySettings);
}

void Tray::weatherClicked()
{
    openLink(m_ports.links, SystemLink::Weather);
}

// ---- Screenshots ----

CaptureKind Tray::captureKind(const QStringList& arguments)
{
    // Without "-i" the other flags do not count. "-w" is looked at before "-u", so a list with all
    // three means a window and no marking up.
    if (!arguments.contains(QLatin1String("-i"))) {
        return CaptureKind::FullScreen;
    }
    if (arguments.contains(QLatin1String("-w"))) {
        return CaptureKind::Window;
    }
    return arguments.contains(QLatin1String("-u")) ? CaptureKind::AreaThenMarkUp : CaptureKind::Area;
}

QString Tray::screenshotPath(
    const QString& folder, const QDateTime& now, const std::function<bool(const QString&)>& exists)
{
    // The capture runs on after we return, so its file may not exist yet when the next name is
    // chosen in the same second: names handed out are remembered too.
    static std::mutex lock;
    static QSet<QString> handedOut;
    // Held over both the search and the insertion, so two callers cannot be given the same name.
    const std::lock_guard guard(lock);
    // The quoted 'at' is literal text; only the a at the end of the pattern becomes AM or PM.
    const QString stem = folder + QStringLiteral("/Screenshot ")
        + DateFormatter(QStringLiteral("yyyy-MM-dd 'at' h.mm.ss a"), std::nullopt).string(now);
    QString path = stem + QStringLiteral(".png");
    // Numbering starts at 2: with the plain name taken, the next is "… (2).png" and the one after
    // it "… (3).png". A name stays taken as long as the process runs, even when no file comes of
    // it.
    for (int n = 2; handedOut.contains(path) || exists(path); ++n) {
        path = stem + QStringLiteral(" (%1).png").arg(n);
    }
    handedOut.insert(path);
    return path;
}

void Tray::capture(const QStringList& arguments)
{
    // Screen capture is not among the tray's ports, so it is taken from the platform at each call;
    // without it the click does nothing.
    if (!hasPlatform() || !platform().screenCapture) {
        return;
    }
    ScreenCapture* capture = platform().screenCapture;
    const QDateTime now
        = platform().scheduler ? platform().scheduler->currentDateTime() : QDateTime::currentDateTime();
    // The path is settled before the capture starts, so a second click within the same second
    // already finds this name taken.
    const QString path = screenshotPath(
        capture->defaultFolder(), now, [](const QString& p) { return QFileInfo::exists(p); });
    capture->start(captureKind(arguments), path);
}

#pragma once

#include "main/bar/tray/sound_control.h"
#include "main/bar/tray/tray_popover.h"
#include "platform/port/observers.h"
#include "platform/port/scheduler.h"
#include "platform/port/system_status.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class NetworkWatch;
class Popover;
class QCheckBox;
class QDateTime;
class QSlider;
class ScreenCapture;
class ScrollButton;
class SnipButton;
class SoundOutput;
class SystemLinks;
struct Platform;
class TrayButton;
enum class CaptureKind;

// The ports a tray reads; each but the scheduler may be null (that part shows nothing).
struct TrayPorts {
    Scheduler* scheduler = nullptr;
    SystemStatus* status = nullptr;
    Network* network = nullptr;
    SoundOutput* sound = nullptr;
    SystemLinks* links = nullptr;
    static TrayPorts of(const Platform& platform);
};

// The notification area at the right end of a bar. Every bar has its own, with its own timers,
// observers and network watch: meters, "always on", Quick Settings, clipboard history,
// screenshot, network, volume, battery and weather, in that order.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(TrayPorts ports, QObject* parent = nullptr);
    ~Tray() override;

    // The strip the bar places; the bar's layout owns it.
    QWidget* view() const { return m_view; }
    // Stops the tray's timers, observers and network watch and closes its pop-over before its bar
    // is thrown away. The tray is not used again.
    void teardown();
    bool tornDown() const { return m_tornDown; }
    // The buttons take the height the bar's height gives them.
    void fitHeight();
    // The calendar pop-over anchored at a view (the clock).
    void showCalendar(QWidget* from);

    // Redraws the network, volume and battery buttons. The volume is read off the main thread;
    // until the sound server answers, the button keeps what it showed. Where the server tells of
    // its changes, the volume is read on each of them instead, and here only when one is unread.
    void update();
    void updateAwake();
    void updateWeather();
    void updateMeters();
    // Whether the meters are read every 2 s: not while the strip is hidden (its bar auto-hidden) or
    // covered, nor when they are not shown.
    bool metersRunning() const { return m_meterTimer.has_value(); }
    // A bar covered by a full-screen window: nothing is read or drawn until it is uncovered, when
    // the meters show their figures at once.
    void setCovered(bool covered);
    // Whether the tray looks at the battery or the volume every 5 s: only where a battery is there
    // to be shown, or the volume cannot be heard of otherwise.
    bool polls() const { return m_pollTimer.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The buttons, in strip order.
    TrayButton* meters() const { return m_meters; }
    TrayButton* awake() const { return m_awake; }
    TrayButton* quick() const { return m_quick; }
    TrayButton* clip() const { return m_clip; }
    SnipButton* snip() const { return m_snip; }
    TrayButton* wifi() const { return m_wifi; }
    ScrollButton* volume() const { return m_volume; }
    TrayButton* battery() const { return m_battery; }
    TrayButton* weather() const { return m_weather; }
    // The open pop-over, if any.
    Popover* popover() const { return m_popover; }
    void closePopover();

    // Button actions.
    void metersClicked();
    void awakeClicked();
    void quickClicked();
    void clipClicked();
    void snipClicked();
    void snipWindow();
    void snipScreen();
    void snipMarkup();
    void snipToolbar();
    void wifiClicked();
    void volumeClicked();
    void batteryClicked();
    void weatherClicked();
    void openCalendar();
    void showSnipMenu(const QPoint& globalPos);
    // The volume wheel: a positive amount raises the level by 4, otherwise it is lowered by 4.
    void volumeScrolled(double amount);

    // Takes a screenshot into the screenshot folder without waiting for it. The arguments are
    // those of the keyboard shortcut and menus: "-i" an area, "-w" a window, "-u" then mark it up;
    // none the whole screen. Unknown arguments are ignored; nothing is reported.
    static void capture(const QStringList& arguments);
    static CaptureKind captureKind(const QStringList& arguments);
    // "Screenshot 2025-03-05 at 3.07.09 PM.png" in folder; when that name is taken (exists, or was
    // handed out before in this process) " (2)", " (3)"... go before ".png".
    static QString screenshotPath(
        const QString& folder, const QDateTime& now, const std::function<bool(const QString&)>& exists);
    // The second zone's name in the calendar: the identifier's last part, "_" as a space; "Hawaii"
    // for Pacific/Honolulu.
    static QString zoneName(const QString& identifier);
    // Opens the built-in Task Manager when the Start menu's tools set one; else the system's.
    static inline std::function<void()> openTaskManager;

private:
    TrayButton* addButton(TrayButton* button);
    void show(QWidget* content, QWidget* from);
    void applyNetwork(NetworkPath path);
    void applyVolume(VolumeState state);
    void readVolume();
    void volumeChanged();

    TrayPorts m_ports;
    SoundControl m_sound;
    QPointer<QWidget> m_view;
    TrayButton* m_meters = nullptr;
    TrayButton* m_awake = nullptr;
    TrayButton* m_quick = nullptr;
    TrayButton* m_clip = nullptr;
    SnipButton* m_snip = nullptr;
    TrayButton* m_wifi = nullptr;
    ScrollButton* m_volume = nullptr;
    TrayButton* m_battery = nullptr;
    TrayButton* m_weather = nullptr;
    std::optional<CpuTicks> m_prevCPU;
    int m_lastCpu = 0;
    std::vector<TimerId> m_timers;
    std::optional<TimerId> m_meterTimer;
    std::optional<TimerId> m_pollTimer;
    bool m_covered = false;
    // The machine had a battery of its own when the tray was made; without one it is never read.
    bool m_hasBattery = false;
    void startMeters();
    void stopMeters();
    std::vector<ObserverId> m_observers;
    std::unique_ptr<NetworkWatch> m_pathWatch;
    NetworkPath m_path;
    VolumeState m_lastVolume;
    std::optional<ObserverId> m_soundObserver;
    // The server's state may differ from the last reading (at first, or a change was told while a
    // call to the server was out).
    bool m_volumeStale = true;
    QPointer<Popover> m_popover;
    // The figures the meters show: a reading that gives the same draws nothing.
    std::optional<std::pair<int, int>> m_shownMeters;
    bool m_tornDown = false;
};

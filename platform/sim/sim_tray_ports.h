#pragma once

#include "platform/port/backlight.h"
#include "platform/port/idle_inhibitor.h"
#include "platform/port/screen_capture.h"
#include "platform/port/sound_output.h"
#include "platform/port/system_links.h"
#include "platform/port/system_status.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class SimScheduler;

// Readings a test sets; the machine starts idle with 40 % memory in use and no battery.
class SimSystemStatus final : public SystemStatus {
public:
    std::optional<CpuTicks> cpuTicks() override
    {
        ++cpuReads;
        return ticks;
    }
    int memoryPercent() override { return memory; }
    std::optional<BatteryInfo> batteryInfo() override
    {
        ++batteryReads;
        return battery;
    }

    std::optional<CpuTicks> ticks = CpuTicks { 0, 0 };
    int memory = 40;
    std::optional<BatteryInfo> battery;
    int cpuReads = 0;
    int batteryReads = 0;
};

// The network: a test changes the path with setPath(); watchers hear it on the main queue.
class SimNetwork final : public Network {
public:
    explicit SimNetwork(SimScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    std::unique_ptr<NetworkWatch> watch(std::function<void(NetworkPath)> handler) override;
    std::optional<bool> wifiEnabled() override { return m_wifi; }
    void setWifiEnabled(bool on) override;

    void setPath(NetworkPath path);
    // Nothing: no Wi-Fi hardware.
    void setWifi(std::optional<bool> on) { m_wifi = on; }
    int watchers() const { return int(m_handlers.size()); }

private:
    struct Watch;
    SimScheduler& m_scheduler;
    NetworkPath m_path;
    std::optional<bool> m_wifi = true;
    std::vector<std::pair<int, std::function<void(NetworkPath)>>> m_handlers;
    int m_nextId = 1;
};

// The sound server: remembers the level and every command it was given, as text
// ("level 49", "mute on"). Every change, a command's or setState's, is told to the observers on the
// main queue, unless a test makes it a server that cannot tell (tellsChanges false before the
// observer comes).
class SimSoundOutput final : public SoundOutput {
public:
    explicit SimSoundOutput(SimScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    VolumeState volume() override;
    void setLevel(int level) override;
    void setMuted(bool muted) override;
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override;
    bool mayAnswer() override { return !missing; }

    void setState(VolumeState state);
    QStringList commands() const;
    int reads() const;
    int observers() const;

    bool tellsChanges = true;
    // No way to reach a server (as without its program): mayAnswer() is false.
    bool missing = false;
    // Runs after each read has taken the state, on the reading thread (a change that comes while
    // the answer is on its way).
    std::function<void()> afterRead;

private:
    void changed();

    SimScheduler& m_scheduler;
    mutable std::mutex m_lock;
    VolumeState m_state { 50, false };
    QStringList m_commands;
    int m_reads = 0;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
};

class SimBacklight final : public Backlight {
public:
    std::optional<double> brightness() override { return value; }
    void setBrightness(double v) override
    {
        value = v;
        sets << v;
    }
    std::optional<double> value; // nothing: no backlight
    QList<double> sets;
};

class SimIdleInhibitor final : public IdleInhibitor {
public:
    bool inhibit(const QString& reason) override;
    void release() override;
    bool held() const { return m_held; }
    bool refuse = false;
    int taken = 0;
    int released = 0;
    QString reason;

private:
    bool m_held = false;
};

class SimScreenCapture final : public ScreenCapture {
public:
    struct Shot {
        CaptureKind kind;
        QString path;
    };
    bool start(CaptureKind kind, const QString& path) override;
    QString defaultFolder() override { return folder; }
    QString folder = QStringLiteral("/home/user/Desktop");
    bool fails = false;
    QList<Shot> shots;
};

class SimSystemLinks final : public SystemLinks {
public:
    bool available(SystemLink link) override { return !missing.contains(int(link)); }
    bool open(SystemLink link) override;
    QSet<int> missing; // links with nothing to open
    QList<SystemLink> opened;
};

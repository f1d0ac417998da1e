#include "main/app/app_delegate.h"
#include "main/bar/tray/awake.h"
#include "main/bar/tray/sound_control.h"
#include "main/bar/tray/tray.h"
#include "main/bar/tray/tray_buttons.h"
#include "platform/linux/linux_dbus_ports.h"
#include "platform/linux/linux_sound_output.h"
#include "platform/linux/linux_stop_signals.h"
#include "platform/linux/linux_system_status.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/sim/sim_desktop.h"
#include "private_bus.h"
#include "tests/ui_watchdog.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

void writeSourceFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

// ---- Probes against fixture trees ----

TEST(LinuxProbes, ProcessorTicksFromProcStat)
{
    QTemporaryDir root;
    LinuxSystemStatus status(root.path());
    EXPECT_EQ(status.cpuTicks(), std::nullopt) << "no file";
    struct Row {
        const char* stat;
        std::optional<CpuTicks> ticks;
    };
    const Row rows[] = {
        // user nice system idle iowait irq softirq steal: busy counts user, nice, system, irq,
        // softirq and steal; waiting for the disk is idle.
        { "cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4\n", CpuTicks { 171, 621 } },
        { "cpu  18446744073709551000 0 0 100\n",
            CpuTicks { 18446744073709551000ull, 18446744073709551100ull } },
        { "cpu  1 2 x 4\n", std::nullopt },
        { "intr 1 2 3\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row& r : rows) {
        writeSourceFile(root.path() + "/proc/stat", r.stat);
        EXPECT_EQ(status.cpuTicks(), r.ticks) << r.stat;
    }
}

TEST(LinuxProbes, MemoryInUseFromMeminfo)
{
    QTemporaryDir root;
    LinuxSystemStatus status(root.path());
    struct Row {
        const char* meminfo;
        int percent;
    };
    const Row rows[] = {
        { "MemTotal:       16000000 kB\nMemFree:  1000000 kB\nMemAvailable:   12000000 kB\n", 25 },
        { "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 100 kB\nCached: 295 kB\n", 51 }, // no MemAvailable
        { "MemTotal: 0 kB\nMemAvailable: 0 kB\n", 0 },
        { "garbage\n", 0 },
    };
    for (const Row& r : rows) {
        writeSourceFile(root.path() + "/proc/meminfo", r.meminfo);
        EXPECT_EQ(status.memoryPercent(), r.percent) << r.meminfo;
    }
}

TEST(LinuxProbes, BatteryAndPowerSourceFromPowerSupply)
{
    struct Supply {
        const char* name;
        QList<std::pair<const char*, const char*>> files;
    };
    struct Row {
        const char* what;
        QList<Supply> supplies;
        std::optional<BatteryInfo> info;
    };
    const Supply acOn { "AC", { { "type", "Mains" }, { "online", "1" } } };
    const Supply acOff { "AC", { { "type", "Mains" }, { "online", "0" } } };
    const Supply mouse { "hidpp_battery_0",
        { { "type", "Battery" }, { "scope", "Device" }, { "capacity", "90" } } };
    const Row rows[] = {
        { "no battery", { acOn }, std::nullopt },
        { "only a mouse's", { acOn, mouse }, std::nullopt },
        { "on battery",
            { acOff,
                { "BAT0", { { "type", "Battery" }, { "capacity", "87" }, { "status", "Discharging" } } } },
            BatteryInfo { 87, false, false } },
        { "charging",
            { acOn,
                { "BAT0",
                    { { "type", "Battery" }, { "energy_now", "5" }, { "energy_full", "100" },
                        { "status", "Charging" } } } },
            BatteryInfo { 5, true, true } },
        { "full on AC",
            { acOn,
                { "BAT0",
                    { { "type", "Battery" }, { "charge_now", "4999" }, { "charge_full", "5000" },
                        { "status", "Full" } } } },
            BatteryInfo { 100, false, true } },
        { "no full capacity",
            { acOn, { "BAT0", { { "type", "Battery" }, { "energy_now", "5" }, { "energy_full", "0" } } } },
            std::nullopt },
    };
    for (const Row& r : rows) {
        QTemporaryDir root;
        for (const Supply& s : r.supplies) {
            for (const auto& [file, text] : s.files) {
                writeSourceFile(
                    root.path() + "/sys/class/power_supply/" + s.name + "/" + file, QByteArray(text) + "\n");
            }
        }
        EXPECT_EQ(LinuxSystemStatus(root.path()).batteryInfo(), r.info) << r.what;
    }
}

TEST(LinuxProbes, NetworkLinksWithoutNetworkManager)
{
    QTemporaryDir root;
    const QString net = root.path() + "/sys/class/net/";
    writeSourceFile(net + "lo/operstate", "unknown\n");
    EXPECT_EQ(sysfsNetworkPath(root.path()), (NetworkPath { false, false }));
    writeSourceFile(net + "eth0/operstate", "up\n");
    EXPECT_EQ(sysfsNetworkPath(root.path()), (NetworkPath { true, false }));
    writeSourceFile(net + "wlan0/operstate", "up\n");
    QDir().mkpath(net + "wlan0/wireless");
    EXPECT_EQ(sysfsNetworkPath(root.path()), (NetworkPath { true, true }));
}

// The look at the links every 5 s wakes the shell together with the tray's own 5 s timer, and it
// reports what the links say.
TEST(LinuxProbes, NetworkWatchSharesTheTraysWake)
{
    QTemporaryDir root;
    writeSourceFile(root.path() + "/sys/class/net/eth0/operstate", "up\n");
    QtScheduler scheduler;
    const int before = scheduler.wakeTimers();
    const TimerId tray = scheduler.every(5, 0.5, [] {});
    LinuxNetwork network(root.path(), QDBusConnection(QString()), &scheduler);
    QList<NetworkPath> seen;
    auto watch = network.watch([&](NetworkPath p) { seen << p; });
    EXPECT_EQ(scheduler.wakeTimers() - before, 1);
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last(), (NetworkPath { true, false }));
    watch.reset();
    EXPECT_EQ(scheduler.wakeTimers() - before, 1) << "the tray's timer goes on";
    scheduler.cancel(tray);
    EXPECT_EQ(scheduler.wakeTimers() - before, 0);
}

// Where the kernel tells of link changes, a watch reads the links on each notice and keeps no timer;
// when the notices break it goes back to its look every 5 s.
TEST(LinuxProbes, NetworkWatchFollowsLinkNotices)
{
    QTemporaryDir root;
    const QString operstate = root.path() + "/sys/class/net/eth0/operstate";
    writeSourceFile(operstate, "down\n");
    int notices[2];
    ASSERT_EQ(::pipe2(notices, O_NONBLOCK | O_CLOEXEC), 0);
    QtScheduler scheduler;
    const int before = scheduler.wakeTimers();
    LinuxNetwork network(root.path(), QDBusConnection(QString()), &scheduler, notices[0]);
    ASSERT_TRUE(network.followsLinks());
    QList<NetworkPath> seen;
    auto watch = network.watch([&](NetworkPath p) { seen << p; });
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last(), (NetworkPath { false, false }));
    EXPECT_EQ(scheduler.wakeTimers(), before) << "no look of its own while notices come";

    writeSourceFile(operstate, "up\n");
    ASSERT_EQ(::write(notices[1], "x", 1), 1);
    ASSERT_TRUE(waitFor([&] { return seen.last() == NetworkPath { true, false }; }));

    ::close(notices[1]);
    ASSERT_TRUE(waitFor([&] { return !network.followsLinks(); }));
    EXPECT_EQ(scheduler.wakeTimers() - before, 1) << "the look every 5 s is back";
    watch.reset();
    EXPECT_EQ(scheduler.wakeTimers(), before);
}

// ---- The sound server through a fake pactl on PATH ----

namespace {

class FakePactl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_oldPath);
        // A runtime folder of the test's own, with the server's socket present (its presence is
        // what is looked at); no server named elsewhere.
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_oldPulse = qgetenv("PULSE_SERVER");
        m_hadPulse = qEnvironmentVariableIsSet("PULSE_SERVER");
        qunsetenv("PULSE_SERVER");
        ASSERT_TRUE(QDir().mkpath(runtime()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        writeSourceFile(runtime() + "/pipewire-0", "");
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        if (m_hadPulse) {
            qputenv("PULSE_SERVER", m_oldPulse);
        } else {
            qunsetenv("PULSE_SERVER");
        }
    }
    QString runtime() const { return m_dir.path() + "/run"; }

    // A pactl that logs its arguments, one call a line, then runs body.
    void install(const QByteArray& body)
    {
        const QString path = m_dir.path() + "/pactl";
        writeSourceFile(path, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log()) + "'\n" + body + "\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    // A sound server behind the fake: the level is what setLevel wrote, and each `pactl subscribe`
    // notes its process id in "subscriber" and prints the lines that emit adds after it started
    // (and those added just before: the file is its own).
    void installServer()
    {
        const QByteArray d = "'" + QFile::encodeName(dir()) + "'";
        setLevel(50);
        install("case \"$1\" in\n"
                "get-sink-volume) echo \"Volume: front-left: 32768 /  $(cat "
            + d
            + "/level)% / -18.06 dB\";;\n"
              "get-sink-mute) echo 'Mute: no';;\n"
              "subscribe) n=$(grep -c '^subscribe' "
            + d + "/calls); touch " + d + "/events.$n; echo $$ > " + d + "/subscriber; exec tail -n +1 -f "
            + d
            + "/events.$n;;\n"
              "esac");
    }
    void setLevel(int level) { writeSourceFile(dir() + "/level", QByteArray::number(level)); }
    // Adds event lines for the latest subscription to print.
    void emit(const QByteArray& lines)
    {
        QFile f(dir() + QStringLiteral("/events.%1").arg(subscriptions()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(lines); // at once: the subscription prints them as one burst
    }
    int subscriptions() const { return int(calls().count("subscribe")); }
    // The running subscription's process id; 0 before the first.
    qint64 subscriber() const
    {
        QFile f(dir() + "/subscriber");
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }
    static bool gone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH; }
    int count(const QString& call) const { return int(calls().count(call)); }

    QString log() const { return m_dir.path() + "/calls"; }
    QStringList calls() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QByteArray m_oldRuntime;
    QByteArray m_oldPulse;
    bool m_hadPulse = false;
};

} // namespace

TEST_F(FakePactl, ReadsAndSetsTheDefaultOutput)
{
    install("case \"$1\" in\n"
            "get-sink-volume) echo 'Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: 32768 /  "
            "50% / -18.06 dB';;\n"
            "get-sink-mute) echo 'Mute: yes';;\n"
            "esac");
    LinuxSoundOutput sound;
    EXPECT_EQ(sound.volume(), (VolumeState { 50, true }));
    sound.setLevel(49);
    sound.setMuted(true);
    sound.setMuted(false);
    sound.setLevel(140);
    EXPECT_EQ(calls(),
        QStringList({ "get-sink-volume @DEFAULT_SINK@", "get-sink-mute @DEFAULT_SINK@",
            "set-sink-volume @DEFAULT_SINK@ 49%", "set-sink-mute @DEFAULT_SINK@ 0",
            "set-sink-mute @DEFAULT_SINK@ 1", "set-sink-mute @DEFAULT_SINK@ 0",
            "set-sink-volume @DEFAULT_SINK@ 100%", "set-sink-mute @DEFAULT_SINK@ 0" }));
}

TEST_F(FakePactl, MalformedOrFailedAnswersReadAsNoServer)
{
    struct Row {
        const char* body;
        VolumeState state;
    };
    const VolumeState none { 0, false, false };
    const Row rows[] = {
        { "echo 'no numbers here'", none },
        { "exit 1", none },
        { "case \"$1\" in get-sink-volume) echo 'Volume: 70%';; *) echo 'Mute: perhaps';; esac",
            { 70, false } },
    };
    for (const Row& r : rows) {
        install(r.body);
        EXPECT_EQ(LinuxSoundOutput().volume(), r.state) << r.body;
    }
    EXPECT_EQ(LinuxSoundOutput(2000, dir() + "/missing").volume(), none);
}

TEST_F(FakePactl, AHangingServerCostsItsTimeOutOffTheMainThread)
{
    // Exec: the hanging process is the one ended at the time-out, and nothing stays behind.
    install("touch '" + QFile::encodeName(dir()) + "/started'\nexec sleep 60");
    QtScheduler scheduler;
    LinuxSoundOutput output(1500);
    SoundControl sound(&scheduler, &output);
    std::optional<VolumeState> answer;
    sound.read([&](VolumeState s) { answer = s; });
    // The main thread goes on serving events while the server hangs.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir() + "/started"); }));
    EXPECT_TRUE(sound.busy());
    const int before = ticks;
    ASSERT_TRUE(waitFor([&] { return ticks > before + 3; }));
    EXPECT_FALSE(answer) << "still waiting for the server";
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, (VolumeState { 0, false, false }));
}

TEST(SoundEvents, OnlyTheOutputsAndTheServersEventsCount)
{
    struct Row {
        const char* line;
        bool counts;
    };
    const Row rows[] = {
        { "Event 'change' on sink #54\n", true },
        { "Event 'new' on sink #55\n", true },
        { "Event 'remove' on sink #55\n", true },
        { "Event 'change' on server #4294967295\n", true }, // the default output may be another
        { "Event 'change' on sink-input #7\n", false }, // a program's stream
        { "Event 'change' on source #3\n", false },
        { "Event 'new' on source-output #9\n", false },
        { "Event 'new' on client #118\n", false },
        { "Event 'change' on card #42\n", false },
        { "Event 'change' on sink #54 and more\n", false },
        { "", false },
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LinuxSoundOutput::changesOutput(r.line), r.counts) << r.line;
    }
}

// The tray on the virtual clock over the fake server: what it asks pactl while the desktop stands
// still, and when the server tells of changes.
TEST_F(FakePactl, TheVolumeButtonReadsTheServerOnlyWhenItsOutputChanges)
{
    installServer();
    SimDesktop sim;
    sim.install();
    LinuxSoundOutput output;
    {
        Tray tray({ &sim.scheduler(), nullptr, nullptr, &output, nullptr });
        auto shows = [&](const char* tip) {
            return waitFor([&] {
                sim.scheduler().runPending();
                return tray.volume()->toolTip() == tip;
            });
        };
        ASSERT_TRUE(shows("Volume 50%"));
        ASSERT_TRUE(waitFor([&] { return subscriber() > 0; }));
        const qint64 pid = subscriber();

        // A minute of a desktop standing still asks nothing more.
        sim.scheduler().advance(60);
        QStringList asked = calls();
        asked.sort();
        EXPECT_EQ(asked,
            QStringList({ "get-sink-mute @DEFAULT_SINK@", "get-sink-volume @DEFAULT_SINK@", "subscribe" }));

        // Inputs, programs and their streams come and go without a read.
        emit("Event 'change' on source #1\nEvent 'new' on client #9\nEvent 'change' on sink-input #4\n");
        waitFor(
            [&] {
                sim.scheduler().runPending();
                return false;
            },
            1500);
        EXPECT_EQ(count("get-sink-volume @DEFAULT_SINK@"), 1);

        // The output's change is read once, and shown.
        setLevel(30);
        emit("Event 'change' on sink #0\n");
        ASSERT_TRUE(shows("Volume 30%"));
        EXPECT_EQ(count("get-sink-volume @DEFAULT_SINK@"), 2);
        EXPECT_EQ(count("get-sink-mute @DEFAULT_SINK@"), 2);

        // Without a tray to tell, nobody listens.
        tray.teardown();
        EXPECT_TRUE(gone(pid));
    }
    EXPECT_EQ(subscriptions(), 1);
}

TEST_F(FakePactl, ABurstOfEventsIsOneChange)
{
    installServer();
    int changes = 0;
    qint64 pid = 0;
    {
        LinuxSoundOutput output;
        ASSERT_TRUE(output.observeChanges([&] { ++changes; }));
        ASSERT_TRUE(waitFor([&] { return subscriber() > 0; }));
        pid = subscriber();
        // A change of level as the server reports it.
        emit("Event 'change' on sink #0\nEvent 'change' on card #1\nEvent 'change' on server #4294967295\n"
             "Event 'change' on sink #0\n");
        ASSERT_TRUE(waitFor([&] { return changes > 0; }));
        emit("Event 'new' on sink #2\n");
        ASSERT_TRUE(waitFor([&] { return changes > 1; }));
        EXPECT_EQ(changes, 2);
    }
    EXPECT_TRUE(gone(pid)) << "the subscription ends with the object";
    EXPECT_EQ(calls(), QStringList({ "subscribe" }));
}

TEST_F(FakePactl, ASubscriptionThatEndsIsToldAsAChangeAndStartedAgain)
{
    installServer();
    int changes = 0;
    qint64 second = 0;
    {
        LinuxSoundOutput output(2000, QStringLiteral("pactl"), 200);
        ASSERT_TRUE(output.observeChanges([&] { ++changes; }));
        ASSERT_TRUE(waitFor([&] { return subscriber() > 0; }));
        const qint64 first = subscriber();
        // As when the server restarts: told once as it ends, then once more as the next one starts,
        // for what changed meanwhile.
        ::kill(pid_t(first), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return subscriptions() == 2 && changes == 2; }))
            << subscriptions() << " subscriptions, " << changes << " changes";
        ASSERT_TRUE(waitFor([&] {
            second = subscriber();
            return second > 0 && second != first;
        }));
        EXPECT_TRUE(gone(first));
        // The new one tells of changes.
        emit("Event 'change' on sink #0\n");
        ASSERT_TRUE(waitFor([&] { return changes == 3; }));
    }
    EXPECT_TRUE(gone(second));
    EXPECT_EQ(subscriptions(), 2);
}

// Without a sound server nothing is run again and again: the subscription waits for the server's
// socket and starts when it is back, under either server's name.
TEST_F(FakePactl, WithoutTheServersSocketNoSubscriptionRunsUntilItReturns)
{
    installServer();
    struct Case {
        QString socket;
    };
    for (const Case& c : { Case { "pipewire-0" }, Case { "pulse/native" } }) {
        QFile::remove(log());
        QFile::remove(dir() + "/subscriber");
        writeSourceFile(runtime() + "/pipewire-0", "");
        int changes = 0;
        LinuxSoundOutput output(2000, QStringLiteral("pactl"), 100);
        ASSERT_TRUE(output.observeChanges([&] { ++changes; }));
        ASSERT_TRUE(waitFor([&] { return subscriber() > 0; }));
        const qint64 first = subscriber();
        // The server goes away, and its subscription with it.
        QFile::remove(runtime() + "/pipewire-0");
        QDir(runtime() + "/pulse").removeRecursively();
        ::kill(pid_t(first), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return changes == 1; })) << c.socket.toStdString();
        // Many times the first delay pass with nothing started.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(subscriptions(), 1) << c.socket.toStdString();
        EXPECT_EQ(changes, 1) << c.socket.toStdString();
        // The server is back: the subscription starts, and its start is told.
        QDir().mkpath(QFileInfo(runtime() + "/" + c.socket).path());
        writeSourceFile(runtime() + "/" + c.socket, "");
        EXPECT_TRUE(waitFor([&] { return subscriptions() == 2 && changes == 2; }))
            << c.socket.toStdString() << ": " << subscriptions() << " subscriptions, " << changes
            << " changes";
        // The new one has noted itself.
        EXPECT_TRUE(waitFor([&] { return subscriber() > 0 && subscriber() != first; }));
        QDir(runtime() + "/pulse").removeRecursively();
        QFile::remove(runtime() + "/pipewire-0");
    }
}

// Where no socket tells whether a server runs (no runtime folder, or a server named elsewhere), a
// subscription that keeps ending at once is not started again and again: after the first tries it
// waits until a read of the volume answers.
TEST_F(FakePactl, WhereAbsenceCannotBeToldFailedSubscriptionsRestUntilAServerAnswers)
{
    struct Case {
        const char* name;
        bool runtimeFolder;
        bool serverNamed;
    };
    for (const Case& c :
        { Case { "no runtime folder", false, false }, Case { "PULSE_SERVER", true, true } }) {
        QFile::remove(log());
        QFile::remove(dir() + "/subscriber");
        if (!c.runtimeFolder) {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        if (c.serverNamed) {
            qputenv("PULSE_SERVER", "tcp:sound.invalid");
        }
        install("exit 1");
        int changes = 0;
        LinuxSoundOutput output(2000, QStringLiteral("pactl"), 20);
        ASSERT_TRUE(output.observeChanges([&] { ++changes; }));
        ASSERT_TRUE(waitFor([&] { return subscriptions() >= 3; })) << c.name;
        // Many times the growing delays pass: the tries have stopped.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(subscriptions(), 3) << c.name;
        // Each that ended is told, and each start after the first.
        EXPECT_EQ(changes, 5) << c.name;
        // A server answers a read (the volume button was opened): the subscription starts again.
        installServer();
        EXPECT_EQ(output.volume(), (VolumeState { 50, false }));
        EXPECT_TRUE(waitFor([&] { return subscriptions() == 4 && subscriber() > 0; }))
            << c.name << ": " << subscriptions() << " subscriptions";
        EXPECT_TRUE(waitFor([&] { return changes == 6; })) << c.name << ": its start is told";
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        qunsetenv("PULSE_SERVER");
    }
}

// A pactl that prints without line breaks (a broken build, another program of that name) is
// ended like one that ended by itself, and tried again later; the shell stays responsive.
TEST_F(FakePactl, ASubscriptionThatPrintsWithoutLineBreaksIsEnded)
{
    install("case \"$1\" in\n"
            "subscribe) echo $$ > '"
        + QFile::encodeName(dir())
        + "/subscriber'; while :; do printf 'Event change on sink '; done;;\n"
          "esac");
    int changes = 0;
    {
        UiWatchdog dog;
        LinuxSoundOutput output(2000, QStringLiteral("pactl"), 200);
        ASSERT_TRUE(output.observeChanges([&] { ++changes; }));
        ASSERT_TRUE(waitFor([&] { return subscriber() > 0; }));
        const qint64 first = subscriber();
        ASSERT_TRUE(waitFor([&] { return gone(first); })) << "the subscription goes on printing";
        ASSERT_TRUE(waitFor([&] { return subscriptions() >= 2 && changes >= 1; }))
            << subscriptions() << " subscriptions, " << changes << " changes";
    }
    const qint64 last = subscriber();
    EXPECT_TRUE(waitFor([&] { return gone(last); }));
}

TEST_F(FakePactl, WithoutPactlThereIsNothingToObserve)
{
    // Only the fixture's folder, where no pactl was installed, is searched.
    qputenv("PATH", QFile::encodeName(dir()));
    int changes = 0;
    EXPECT_EQ(LinuxSoundOutput().observeChanges([&] { ++changes; }), std::nullopt);
    EXPECT_EQ(LinuxSoundOutput(2000, dir() + "/missing").observeChanges([&] { ++changes; }), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    // The tray then sends no reads: none could be answered.
    EXPECT_FALSE(LinuxSoundOutput().mayAnswer());
    EXPECT_FALSE(LinuxSoundOutput(2000, dir() + "/missing").mayAnswer());
    install("echo 'Volume: 70%'");
    EXPECT_TRUE(LinuxSoundOutput().mayAnswer()) << "installed later: reads again";
}

// ---- Services on private buses ----

namespace {

using PrivateBuses = FakeServicesTest;

} // namespace

TEST_F(PrivateBuses, AlwaysOnHoldsTheScreensaverInhibitionUntilOffQuitOrStop)
{
    FakeService* saver = serve("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        [](const QDBusMessage& m) -> QList<QVariant> {
            if (m.member() == "Inhibit") {
                return { QVariant::fromValue(uint(7)) };
            }
            return {};
        });
    SimDesktop sim;
    sim.install();
    LinuxIdleInhibitor inhibitor(connect("session"), QDBusConnection(QString()));
    sim.platform().idleInhibitor = &inhibitor;

    Awake::toggle();
    EXPECT_TRUE(Awake::isOn());
    ASSERT_TRUE(waitFor([&] { return inhibitor.held(); }));
    Awake::toggle();
    ASSERT_TRUE(waitFor([&] { return saver->calls().size() == 2; }));
    EXPECT_EQ(saver->calls(), QStringList({ "Inhibit(Malvory,Malvory: Always on)", "UnInhibit(7)" }));
    EXPECT_EQ(sim.defaults().object("alwaysOn")->asBool(), false);

    // Quitting releases it; the choice survives into the next start.
    Awake::toggle();
    ASSERT_TRUE(waitFor([&] { return inhibitor.held(); }));
    AppDelegate delegate;
    delegate.applicationWillTerminate();
    EXPECT_FALSE(Awake::isOn());
    ASSERT_TRUE(waitFor([&] { return saver->calls().size() == 4; }));
    EXPECT_EQ(saver->calls().last(), "UnInhibit(7)");
    Awake::restore();
    EXPECT_TRUE(Awake::isOn());
    ASSERT_TRUE(waitFor([&] { return inhibitor.held(); }));
    EXPECT_EQ(saver->calls().size(), 5);

    // A stop signal releases it too.
    int exited = -1;
    AppDelegate::exitProcess = [&](int status) { exited = status; };
    LinuxStopSignals signals;
    signals.watch(&AppDelegate::stopHandler);
    ::raise(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return exited == 0; }));
    AppDelegate::exitProcess = nullptr;
    EXPECT_FALSE(Awake::isOn());
    ASSERT_TRUE(waitFor([&] { return saver->calls().size() == 6; }));
    EXPECT_EQ(saver->calls().last(), "UnInhibit(7)");
    EXPECT_EQ(sim.defaults().object("alwaysOn")->asBool(), true);
}

TEST_F(PrivateBuses, BrightnessIsReadFromTheBacklightAndSetThroughLogind)
{
    FakeService* logind = serve("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        [](const QDBusMessage&) -> QList<QVariant> { return {}; });
    QTemporaryDir root;
    LinuxBacklight none(root.path(), connect("system"));
    EXPECT_EQ(none.brightness(), std::nullopt) << "no backlight, no row";

    const QString dir = root.path() + "/sys/class/backlight/";
    writeSourceFile(dir + "acpi_video0/type", "firmware\n");
    writeSourceFile(dir + "acpi_video0/brightness", "300\n");
    writeSourceFile(dir + "acpi_video0/max_brightness", "1200\n");
    writeSourceFile(dir + "intel_backlight/type", "raw\n");
    writeSourceFile(dir + "intel_backlight/brightness", "10\n");
    writeSourceFile(dir + "intel_backlight/max_brightness", "100\n");
    LinuxBacklight backlight(root.path(), connect("system2"));
    EXPECT_EQ(backlight.brightness(), 0.25);
    backlight.setBrightness(0.5);
    backlight.setBrightness(7.0);
    ASSERT_TRUE(waitFor([&] { return logind->calls().size() == 2; }));
    EXPECT_EQ(logind->calls(),
        QStringList(
            { "SetBrightness(backlight,acpi_video0,600)", "SetBrightness(backlight,acpi_video0,1200)" }));
}

TEST_F(PrivateBuses, NetworkAndWifiSwitchThroughNetworkManager)
{
    std::mutex lock;
    QVariantMap props { { "State", uint(70) }, { "PrimaryConnectionType", "802-11-wireless" },
        { "WirelessEnabled", true }, { "WirelessHardwareEnabled", true } };
    FakeService* manager = serve("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        [&](const QDBusMessage& m) -> QList<QVariant> {
            std::lock_guard guard(lock);
            const QString name = m.arguments().value(1).toString();
            if (m.member() == "Set") {
                props[name] = m.arguments().value(2).value<QDBusVariant>().variant();
                return {};
            }
            return { props };
        });
    QTemporaryDir root;
    LinuxNetwork network(root.path(), connect("system"));
    QList<NetworkPath> seen;
    auto watch = network.watch([&](NetworkPath p) { seen << p; });
    ASSERT_TRUE(waitFor([&] { return seen.contains(NetworkPath { true, true }); }));
    EXPECT_EQ(network.wifiEnabled(), true);
    network.setWifiEnabled(false);
    EXPECT_EQ(network.wifiEnabled(), false) << "shown at once";
    ASSERT_TRUE(waitFor([&] {
        return manager->calls().contains("Set(org.freedesktop.NetworkManager,WirelessEnabled,false)");
    })) << manager->calls().join(' ').toStdString();
    {
        std::lock_guard guard(lock);
        props["WirelessHardwareEnabled"] = false;
        props["PrimaryConnectionType"] = "802-3-ethernet";
    }
    network.refresh();
    ASSERT_TRUE(waitFor([&] { return seen.last() == NetworkPath { true, false }; }));
    EXPECT_EQ(network.wifiEnabled(), std::nullopt) << "no Wi-Fi that can be switched";
    EXPECT_EQ(network.managerPath(), (NetworkPath { true, false }));

    // Without NetworkManager the links in /sys answer.
    LinuxNetwork plain(root.path(), QDBusConnection(QString()));
    writeSourceFile(root.path() + "/sys/class/net/eth0/operstate", "up\n");
    QList<NetworkPath> links;
    auto linkWatch = plain.watch([&](NetworkPath p) { links << p; });
    ASSERT_TRUE(waitFor([&] { return !links.isEmpty(); }));
    EXPECT_EQ(links.first(), (NetworkPath { true, false }));
    EXPECT_EQ(plain.wifiEnabled(), std::nullopt);
}

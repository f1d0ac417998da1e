#include "linux_sound_output.h"

#include "program_output.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <utility>

#include <sys/prctl.h>

namespace {
const QString sink = QStringLiteral("@DEFAULT_SINK@");
// A subscription that ran this long was a working one: the next, after it ends, waits the first
// delay again.
constexpr int steadyMs = 60000;
constexpr int longestDelayMs = 240000;
// Where absence cannot be told, this many subscriptions in a row that end before they were steady
// are the last tried until a read of the server answers: each try is two processes, and without a
// server they would go on every few minutes for as long as the shell runs.
constexpr int triesWhereAbsenceIsUntold = 3;
// An event line is a few dozen bytes: a longer one is not pactl's.
constexpr qsizetype maxEventLineBytes = 4096;
} // namespace

// One `pactl subscribe` and the observers its lines are told to; made, used and ended on the main
// thread.
class LinuxSoundOutput::Subscription final : public QObject {
public:
    Subscription(QString program, int firstDelayMs, QString runtimeDir, std::atomic<bool>& resting)
        : m_program(std::move(program))
        , m_firstDelayMs(firstDelayMs)
        , m_delayMs(firstDelayMs)
        , m_runtimeDir(std::move(runtimeDir))
        , m_resting(resting)
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, [this] { start(true); });
        connect(&m_sockets, &QFileSystemWatcher::directoryChanged, this, &Subscription::socketsChanged);
    }
    ~Subscription() override { stop(); }

    bool observed() const { return !m_observers.empty(); }

    ObserverId add(std::function<void()> changed)
    {
        const ObserverId id = m_nextObserver++;
        m_observers.emplace(id, std::move(changed));
        if (!m_process && !m_retry.isActive() && !m_waitingForServer) {
            start(false);
        }
        return id;
    }

    // A read of the server answered: one that rests after its failed tries starts again.
    void serverAnswered()
    {
        if (!m_resting.exchange(false) || m_process || m_observers.empty()) {
            return;
        }
        m_failures = 0;
        m_delayMs = m_firstDelayMs;
        start(true);
    }

    void remove(ObserverId id)
    {
        m_observers.erase(id);
        if (m_observers.empty()) {
            stop();
        }
    }

private:
    void start(bool again)
    {
        auto* process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(env);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // Should this program die without ending it, the kernel does: nobody would read its lines.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        connect(process, &QProcess::readyReadStandardOutput, this, &Subscription::readLines);
        connect(process, &QProcess::finished, this, &Subscription::ended);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                ended();
            }
        });
        if (again) {
            // Until now nobody listened (and a server that was restarting may not have answered
            // the read at the end): the observers read what it holds now.
            connect(process, &QProcess::started, this, &Subscription::tellSoon);
        }
        m_process = process;
        m_lines = BoundedLines(maxEventLineBytes);
        m_running.start();
        process->start(m_program, { QStringLiteral("subscribe") }, QIODevice::ReadOnly);
    }

    void stop()
    {
        m_retry.stop();
        unwatch();
        m_resting = false;
        m_failures = 0;
        m_delayMs = m_firstDelayMs;
        if (QProcess* process = std::exchange(m_process, nullptr)) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished(1000);
            delete process;
        }
    }

    void readLines()
    {
        if (!m_process) {
            return;
        }
        bool changed = false;
        for (const QByteArray& line : m_lines.feed(m_process->readAllStandardOutput())) {
            changed = LinuxSoundOutput::changesOutput(line) || changed;
        }
        if (changed) {
            tellSoon();
        }
        // Something that prints without line breaks is no subscription: it is ended, and tried
        // again later as one that ended by itself.
        if (m_lines.overflows() > 0) {
            m_process->kill();
        }
    }

    // The subscription ended by itself: the observers read the state once, since changes may
    // have been missed. Until the next one runs, changes go untold; the next one's start is told
    // as a change too. One that keeps ending at once (no server) is tried less and less often.
    void ended()
    {
        QProcess* process = std::exchange(m_process, nullptr);
        if (!process) {
            return;
        }
        process->disconnect(this);
        process->deleteLater(); // this runs inside its signal
        tellSoon();
        if (m_running.elapsed() >= steadyMs) {
            m_delayMs = m_firstDelayMs;
            m_failures = 0;
        } else {
            ++m_failures;
        }
        if (serverAbsent()) {
            // No server to subscribe to: nothing is run until its socket is back.
            watch();
            return;
        }
        if (!absenceTold() && m_failures >= triesWhereAbsenceIsUntold) {
            // Most likely no server, and no socket to watch for its return: a read that answers
            // (the user opens the volume button, or a volume key) starts the next one.
            m_resting = true;
            return;
        }
        m_retry.start(m_delayMs);
        m_delayMs = std::min(m_delayMs * 2, std::max(longestDelayMs, m_firstDelayMs));
    }

    // Without a runtime folder, or with a server named elsewhere, absence cannot be told.
    bool absenceTold() const
    {
        return !m_runtimeDir.isEmpty() && !qEnvironmentVariableIsSet("PULSE_SERVER")
            && QFileInfo(m_runtimeDir).isDir();
    }

    bool serverAbsent() const
    {
        if (!absenceTold()) {
            return false;
        }
        return !QFileInfo::exists(m_runtimeDir + QStringLiteral("/pulse/native"))
            && !QFileInfo::exists(m_runtimeDir + QStringLiteral("/pipewire-0"));
    }

    void watch()
    {
        m_waitingForServer = true;
        const QStringList folders { m_runtimeDir, m_runtimeDir + QStringLiteral("/pulse") };
        for (const QString& folder : folders) {
            if (!m_sockets.directories().contains(folder) && QFileInfo(folder).isDir()) {
                m_sockets.addPath(folder);
            }
        }
    }

    void unwatch()
    {
        m_waitingForServer = false;
        if (!m_sockets.directories().isEmpty()) {
            m_sockets.removePaths(m_sockets.directories());
        }
    }

    void socketsChanged()
    {
        if (m_process || m_observers.empty()) {
            return;
        }
        if (serverAbsent()) {
            watch(); // the pulse folder may have just been made
            return;
        }
        unwatch();
        m_delayMs = m_firstDelayMs;
        start(true);
    }

    // A burst of lines (one change of level brings several) is one call, from the event loop.
    void tellSoon()
    {
        if (m_tellPending) {
            return;
        }
        m_tellPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_tellPending = false;
                // An observer may remove itself or another.
                const auto observers = m_observers;
                for (const auto& [id, changed] : observers) {
                    if (m_observers.count(id)) {
                        changed();
                    }
                }
            },
            Qt::QueuedConnection);
    }

    QString m_program;
    int m_firstDelayMs;
    int m_delayMs;
    QProcess* m_process = nullptr;
    BoundedLines m_lines;
    QElapsedTimer m_running;
    QTimer m_retry;
    QString m_runtimeDir;
    QFileSystemWatcher m_sockets;
    bool m_waitingForServer = false;
    // Subscriptions in a row that ended before they were steady.
    int m_failures = 0;
    // Set on the main thread, cleared there; read by a read of the server on its queue.
    std::atomic<bool>& m_resting;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
    bool m_tellPending = false;
};

LinuxSoundOutput::LinuxSoundOutput(int timeoutMs, QString program, int resubscribeMs)
    : m_timeoutMs(timeoutMs)
    , m_program(std::move(program))
    , m_resubscribeMs(resubscribeMs)
    , m_runtimeDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
{
}

LinuxSoundOutput::~LinuxSoundOutput() = default;

std::optional<ObserverId> LinuxSoundOutput::observeChanges(std::function<void()> changed)
{
    // Without the program the caller polls, rather than a search of PATH and a failed start every
    // few seconds here.
    if (!m_subscription || !m_subscription->observed()) {
        if (QStandardPaths::findExecutable(m_program).isEmpty()) {
            return std::nullopt;
        }
    }
    if (!m_subscription) {
        m_subscription = std::make_unique<Subscription>(m_program, m_resubscribeMs, m_runtimeDir, m_resting);
    }
    return m_subscription->add(std::move(changed));
}

void LinuxSoundOutput::removeObserver(ObserverId id)
{
    if (m_subscription) {
        m_subscription->remove(id);
    }
}

bool LinuxSoundOutput::mayAnswer()
{
    // Asked by the tray every few seconds: PATH is searched again when it changed, and otherwise
    // once a minute, so a program installed meanwhile is found within that.
    const QByteArray path = qgetenv("PATH");
    if (!m_searched.isValid() || m_searched.hasExpired(60000) || path != m_searchedPath) {
        m_found = !QStandardPaths::findExecutable(m_program).isEmpty();
        m_searchedPath = path;
        m_searched.start();
    }
    return m_found;
}

bool LinuxSoundOutput::changesOutput(const QByteArray& line)
{
    // "Event 'change' on sink #54"; a sink is an output, a "sink-input" a program's stream into one.
    static const QRegularExpression event(
        QStringLiteral("^Event '(new|change|remove)' on (sink|server)( #\\d+)?$"));
    return event.match(QString::fromUtf8(line.trimmed())).hasMatch();
}

std::optional<QByteArray> LinuxSoundOutput::run(const QStringList& arguments)
{
    // Without the program no server can answer: the tray's reads every few seconds start no
    // process bound to fail.
    if (QStandardPaths::findExecutable(m_program).isEmpty()) {
        return std::nullopt;
    }
    return programOutput(m_program, arguments, m_timeoutMs, true);
}

std::optional<int> LinuxSoundOutput::parseVolume(const QByteArray& output)
{
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    const auto match = percent.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::clamp(match.captured(1).toInt(), 0, 100);
}

std::optional<bool> LinuxSoundOutput::parseMute(const QByteArray& output)
{
    const QByteArray text = output.trimmed();
    if (text == "Mute: yes") {
        return true;
    }
    if (text == "Mute: no") {
        return false;
    }
    return std::nullopt;
}

VolumeState LinuxSoundOutput::volume()
{
    const auto level = run({ QStringLiteral("get-sink-volume"), sink });
    const auto parsed = level ? parseVolume(*level) : std::nullopt;
    if (!parsed) {
        return { 0, false, false };
    }
    if (m_resting.load()) {
        // A server answers after all: its changes are told again. The subscription is made before
        // it can rest, and lives as long as this object.
        QMetaObject::invokeMethod(
            m_subscription.get(), [sub = m_subscription.get()] { sub->serverAnswered(); },
            Qt::QueuedConnection);
    }
    const auto mute = run({ QStringLiteral("get-sink-mute"), sink });
    return { *parsed, mute ? parseMute(*mute).value_or(false) : false };
}

void LinuxSoundOutput::setLevel(int level)
{
    const int clamped = std::clamp(level, 0, 100);
    run({ QStringLiteral("set-sink-volume"), sink, QStringLiteral("%1%").arg(clamped) });
    run({ QStringLiteral("set-sink-mute"), sink, QStringLiteral("0") });
}

void LinuxSoundOutput::setMuted(bool muted)
{
    run({ QStringLiteral("set-sink-mute"), sink, muted ? QStringLiteral("1") : QStringLiteral("0") });
}

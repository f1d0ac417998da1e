#pragma once

#include "platform/port/process_lister.h"

#include <QHash>
#include <QMutex>

#include <functional>
#include <optional>

// `ps -axo <columns>`, found on PATH and run with an argument list. A lister that takes longer than
// the time-out is ended and counts as not run.
//
// ps's pcpu is the process's average over its whole life: a process that spins now after idling
// for a minute shows a fraction of a core. When the columns ask for pcpu, each process's figure is
// replaced by its use since the previous listing, from utime + stime in <proc>/<pid>/stat; the
// first listing samples twice, firstSample apart.
class LinuxProcessLister final : public ProcessLister {
public:
    struct Sampling {
        QString procRoot = QStringLiteral("/proc");
        // Seconds on a steady clock; the system's when empty.
        std::function<double()> now;
        // Waits the given seconds between the first two samples; sleeps when empty.
        std::function<void(double)> wait;
        double firstSample = 0.5;
    };

    explicit LinuxProcessLister(QString program = QStringLiteral("ps"), int timeoutMs = 10000);
    LinuxProcessLister(QString program, int timeoutMs, Sampling sampling);
    std::optional<QByteArray> listProcesses(const QString& columns) override;

    // utime + stime in clock ticks from a stat file's text; nothing when it is not one.
    static std::optional<qint64> cpuTicks(const QByteArray& stat);

private:
    QHash<qint32, qint64> sample(const QList<qint32>& pids) const;
    double now() const;

    QString m_program;
    int m_timeoutMs;
    Sampling m_sampling;
    QMutex m_mutex;
    std::optional<double> m_lastTime;
    QHash<qint32, qint64> m_lastTicks;
};

/*
 * Runs the process lister and, when its output has both a pid and a CPU column, rewrites the CPU
 * figures from tick counters under the proc folder. listProcesses() splits the output into fields,
 * sample() reads the counters of the pids found there, and the growth since the stored sample,
 * divided by the time between, gives the new figure. The stored sample and its time are shared by
 * all callers under m_mutex, so an interval starts at the previous measured listing, whoever asked
 * for it.
 */
#include "linux_process_lister.h"

#include "platform/plist/regular_file.h"
#include "program_output.h"

#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <cmath>

#include <unistd.h>

LinuxProcessLister::LinuxProcessLister(QString program, int timeoutMs)
    : LinuxProcessLister(std::move(program), timeoutMs, Sampling {})
{
}

LinuxProcessLister::LinuxProcessLister(QString program, int timeoutMs, Sampling sampling)
    : m_program(std::move(program))
    , m_timeoutMs(timeoutMs)
    , m_sampling(std::move(sampling))
{
}

// Only differences between two readings are used, so the starting point of the clock does not
// matter, but it must not jump backwards.
double LinuxProcessLister::now() const
{
    if (m_sampling.now) {
        return m_sampling.now();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<qint64> LinuxProcessLister::cpuTicks(const QByteArray& stat)
{
    // The command name sits in parentheses and may itself hold spaces and parentheses: the fields
    // are counted from the last closing one. After it come state (field 3) ... utime (14), stime (15).
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    // The first element here is field 3, so field n stands at index n - 3: utime (14) at 11 and
    // stime (15) at 12. That is why at least 13 elements are needed.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    bool userOk = false, systemOk = false;
    const qint64 user = fields[11].toLongLong(&userOk);
    const qint64 system = fields[12].toLongLong(&systemOk);
    if (!userOk || !systemOk || user < 0 || system < 0) {
        return std::nullopt;
    }
    return user + system;
}

// A pid whose file cannot be read or parsed is left out instead of being given 0, so
// listProcesses() can tell it apart and keep the lister's own figure for it.
QHash<qint32, qint64> LinuxProcessLister::sample(const QList<qint32>& pids) const
{
    QHash<qint32, qint64> ticks;
    for (const qint32 pid : pids) {
        const RegularFileRead read = readRegularFile(
            m_sampling.procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"), 4096);
        if (read.outcome != RegularFileRead::Outcome::Read) {
            continue;
        }
        if (const std::optional<qint64> t = cpuTicks(read.bytes)) {
            ticks.insert(pid, *t);
        }
    }
    return ticks;
}

std::optional<QByteArray> LinuxProcessLister::listProcesses(const QString& columns)
{
    // Whatever the lister printed is read, whatever its exit status: the listing itself decides
    // which lines are usable.
    std::optional<QByteArray> output
        = programOutput(m_program, { QStringLiteral("-axo"), columns }, m_timeoutMs, false);
    if (!output) {
        return output;
    }
    // Where the pid and pcpu figures stand in each line.
    qsizetype pidColumn = -1, cpuColumn = -1;
    const QStringList names = columns.split(QLatin1Char(','));
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A column may carry a heading after "=", so "pcpu=CPU" is still recognised as pcpu.
        const QString name = names[i].section(QLatin1Char('='), 0, 0).trimmed();
        if (name == QLatin1String("pid")) {
            pidColumn = i;
        } else if (name == QLatin1String("pcpu") || name == QLatin1String("%cpu")) {
            cpuColumn = i;
        }
    }
    // Returning here leaves the stored sample alone: a listing without CPU figures does not
    // shorten the interval of the next one that has them.
    if (pidColumn < 0 || cpuColumn < 0) {
        return output;
    }
    QList<QList<QByteArray>> lines;
    QList<qint32> pids;
    for (const QByteArray& line : output->split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        // Fields are matched to columns by position, so a line counts only with exactly one field
        // per column. A heading fails the number conversion, and a value with spaces in it gives
        // too many fields; such lines keep their figures.
        const qint32 pid = fields.size() == names.size() ? fields[pidColumn].toInt(&ok) : 0;
        if (ok && pid > 0) {
            pids.append(pid);
        }
        lines.append(std::move(fields));
    }

    // Held through the wait below as well, so a second caller during the first listing waits for
    // it and then finds a sample to compare with.
    QMutexLocker lock(&m_mutex);
    if (!m_lastTime) {
        m_lastTicks = sample(pids);
        m_lastTime = now();
        if (m_sampling.wait) {
            m_sampling.wait(m_sampling.firstSample);
        } else {
            QThread::usleep(static_cast<unsigned long>(m_sampling.firstSample * 1e6));
        }
    }
    // The counters are read before the clock, in the same order as for the first sample, so both
    // ends of the interval are taken alike.
    const QHash<qint32, qint64> ticks = sample(pids);
    const double time = now();
    const double elapsed = time - *m_lastTime;
    static const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    QByteArray result;
    for (QList<QByteArray>& fields : lines) {
        bool ok = false;
        const qint32 pid = fields.size() == names.size() ? fields[pidColumn].toInt(&ok) : 0;
        if (ok && elapsed > 0 && ticksPerSecond > 0 && ticks.contains(pid)) {
            // A process first seen now started since the last sample (or could not be read then):
            // all its time so far counts against the interval.
            const qint64 used = ticks.value(pid) - m_lastTicks.value(pid, 0);
            // With 100 ticks a second, 25 ticks over 0.5 s give 50.0, and 200 ticks over 1 s give
            // 200.0, as a process on several cores can pass 100. The count can fall when a pid now
            // belongs to a younger process; that shows as 0.
            const double percent = used < 0 ? 0.0 : double(used) / ticksPerSecond / elapsed * 100.0;
            fields[cpuColumn] = QByteArray::number(percent, 'f', 1);
        }
        // Splitting at the final line break yields one empty line, which is dropped here. The
        // others come back with single spaces between fields, not in aligned columns.
        if (!(fields.size() == 1 && fields[0].isEmpty())) {
            result += fields.join(' ') + '\n';
        }
    }
    // Replaced, not merged, so that processes that have ended do not pile up.
    m_lastTicks = ticks;
    m_lastTime = time;
    return result;
}

/*
 * Program output is gathered under a time and a size limit, and a byte stream is cut into lines
 * under a cap on each. The line splitter keeps its unfinished line between calls, so feed takes
 * the chunks in order and finish comes last.
 */
#include "program_output.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <utility>

std::optional<QByteArray> programOutput(
    const QString& program, const QStringList& arguments, int timeoutMs, bool requireSuccess, qint64 maxBytes)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    // A program that reads its input meets the end at once instead of waiting until the deadline.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    const QDeadlineTimer deadline(timeoutMs);
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        return std::nullopt;
    }
    // Read as it comes, so that a program that prints without end is ended at the limit.
    QByteArray output;
    auto stop = [&process] {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            return stop();
        }
        // Waits at most 100 ms at a time, so the deadline and the process state are looked at
        // again even when nothing is printed.
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
        output += process.readAllStandardOutput();
        if (output.size() > maxBytes) {
            return stop();
        }
    }
    // The loop never runs for a program that ended before it; its output is taken here.
    output += process.readAllStandardOutput();
    if (output.size() > maxBytes) {
        return std::nullopt;
    }
    if (requireSuccess && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
        return std::nullopt;
    }
    return output;
}

QList<QByteArray> BoundedLines::feed(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) {
            break;
        }
        // With a cap of 4, "abc" then "def\ngh\n" gives only "gh" and one overflow.
        if (!m_dropping) {
            m_pending += bytes.mid(from, end - from);
            if (m_pending.size() <= m_max) {
                lines.append(m_pending);
            } else {
                ++m_overflows;
            }
        }
        m_pending.clear();
        m_dropping = false;
        from = end + 1;
    }
    if (!m_dropping) {
        m_pending += bytes.mid(from);
        if (m_pending.size() > m_max) {
            m_pending.clear();
            m_dropping = true;
            // Counted here once: the line break that ends the dropping adds nothing.
            ++m_overflows;
        }
    }
    return lines;
}

QByteArray BoundedLines::finish()
{
    m_dropping = false;
    return std::exchange(m_pending, {});
}

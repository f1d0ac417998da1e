#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Runs a program with an argument list (never a shell), in the C locale so that its texts and numbers
// read the same whatever the user's language, and gives what it printed on standard output. Nothing
// when it could not start, took longer than timeoutMs, or printed more than maxBytes (it is then
// ended), nor, when success is required, when it did not exit normally with status 0. It waits for
// the program: never call it on the main thread.
std::optional<QByteArray> programOutput(const QString& program, const QStringList& arguments, int timeoutMs,
    bool requireSuccess, qint64 maxBytes = 64 * 1024 * 1024);

// The lines of a stream another program prints, as its bytes come, with a cap on a line that has
// not ended yet: a program that prints without line breaks costs no more than the cap. A line
// longer than the cap is dropped whole (its first part and the rest up to its line break), and
// counted in overflows.
class BoundedLines {
public:
    explicit BoundedLines(qsizetype maxLineBytes = 64 * 1024)
        : m_max(maxLineBytes)
    {
    }

    // The lines that the bytes complete, without their line breaks.
    QList<QByteArray> feed(const QByteArray& bytes);
    // What was left at the end of the stream (a last line without a line break), when not dropped.
    QByteArray finish();
    int overflows() const { return m_overflows; }

private:
    qsizetype m_max;
    QByteArray m_pending;
    bool m_dropping = false;
    int m_overflows = 0;
};

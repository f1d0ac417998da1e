#pragma once

#include "platform/port/clipboard.h"

#include <deque>

// The simulated clipboard: one item of typed data. A test offers data as another program would
// (offer) and reads what the shell wrote (types, data).
class SimClipboard final : public Clipboard {
public:
    int changeCount() const override { return m_changeCount; }
    // What the clipboard holds now, as a test looks at it (the shell reads through readContents).
    QStringList types() const;
    QByteArray data(const QString& type) const;
    QStringList filePaths() const;
    std::optional<QImage> image() const;
    std::optional<QString> text() const;

    // Answers at once, unless the owner is made to hold its answers (holdAnswers).
    void readContents(
        const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done) override;

    void writeText(const QString& text) override;
    void writeFiles(const QStringList& paths) override;
    void writeData(const QList<QPair<QString, QByteArray>>& representations) override;

    // Another program puts this on the clipboard.
    void offer(const QList<QPair<QString, QByteArray>>& representations) { writeData(representations); }
    // Writes by anyone so far.
    int writes() const { return m_changeCount; }
    // The owner does not answer reads until answerHeld (with what is offered then) or dropHeld (the
    // reads give up unanswered).
    void holdAnswers(bool hold) { m_hold = hold; }
    int heldReads() const { return int(m_held.size()); }
    void answerHeld();
    void dropHeld();
    // Bytes handed to readers by readContents so far.
    qint64 bytesTransferred() const { return m_transferred; }

private:
    void answer(const QList<QPair<QString, qint64>>& wanted, std::function<void(ClipboardRead)> done);

    QList<QPair<QString, QByteArray>> m_item;
    int m_changeCount = 0;
    bool m_hold = false;
    std::deque<std::pair<QList<QPair<QString, qint64>>, std::function<void(ClipboardRead)>>> m_held;
    qint64 m_transferred = 0;
};

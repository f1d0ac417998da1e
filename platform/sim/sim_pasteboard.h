#pragma once

#include "platform/port/pasteboard.h"

// The simulated clipboard: one item of typed data. A test offers data as another program would
// (offer) and reads what the shell wrote (types, data).
class SimPasteboard final : public Pasteboard {
public:
    int changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    QByteArray data(const QString& type) const override;
    QStringList filePaths() const override;
    std::optional<QImage> image() const override;
    std::optional<QString> text() const override;

    void writeText(const QString& text) override;
    void writeFiles(const QStringList& paths) override;
    void writeData(const QList<QPair<QString, QByteArray>>& representations) override;

    // Another program puts this on the clipboard.
    void offer(const QList<QPair<QString, QByteArray>>& representations) { writeData(representations); }
    // Writes by anyone so far.
    int writes() const { return m_changeCount; }

private:
    QList<QPair<QString, QByteArray>> m_item;
    int m_changeCount = 0;
};

#pragma once

#include "platform/port/process_lister.h"

#include <QStringList>

#include <mutex>

// The process lister of the simulated desktop: it answers the text a test gave it, or nothing
// (the lister could not be run), and keeps the columns it was asked for.
class SimProcessLister final : public ProcessLister {
public:
    std::optional<QByteArray> listProcesses(const QString& columns) override
    {
        std::lock_guard lock(m_lock);
        m_asked.append(columns);
        return m_output;
    }
    void setOutput(std::optional<QByteArray> output)
    {
        std::lock_guard lock(m_lock);
        m_output = std::move(output);
    }
    QStringList asked() const
    {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    std::optional<QByteArray> m_output = QByteArray();
    QStringList m_asked;
};

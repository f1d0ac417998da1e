#pragma once

#include "platform/port/process_lister.h"

// `ps -axo <columns>`, found on PATH and run with an argument list. A lister that takes longer than
// the time-out is ended and counts as not run.
class LinuxProcessLister final : public ProcessLister {
public:
    explicit LinuxProcessLister(QString program = QStringLiteral("ps"), int timeoutMs = 10000);
    std::optional<QByteArray> listProcesses(const QString& columns) override;

private:
    QString m_program;
    int m_timeoutMs;
};

#include "linux_process_lister.h"

#include "program_output.h"

LinuxProcessLister::LinuxProcessLister(QString program, int timeoutMs)
    : m_program(std::move(program))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<QByteArray> LinuxProcessLister::listProcesses(const QString& columns)
{
    // Whatever the lister printed is read, whatever its exit status: the listing itself decides
    // which lines are usable.
    return programOutput(m_program, { QStringLiteral("-axo"), columns }, m_timeoutMs, false);
}

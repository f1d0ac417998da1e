#include "linux_process_lister.h"

#include <QProcess>

LinuxProcessLister::LinuxProcessLister(QString program, int timeoutMs)
    : m_program(std::move(program))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<QByteArray> LinuxProcessLister::listProcesses(const QString& columns)
{
    QProcess process;
    // Numbers with a decimal point whatever the user's language, as the reader expects.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, { QStringLiteral("-axo"), columns }, QIODevice::ReadOnly);
    if (!process.waitForStarted(m_timeoutMs)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(m_timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    // Whatever the lister printed is read, whatever its exit status: the listing itself decides
    // which lines are usable.
    return process.readAllStandardOutput();
}

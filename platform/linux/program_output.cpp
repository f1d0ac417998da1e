#include "program_output.h"

#include <QProcess>

std::optional<QByteArray> programOutput(
    const QString& program, const QStringList& arguments, int timeoutMs, bool requireSuccess)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (requireSuccess && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

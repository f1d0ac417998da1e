/*
 * Sends each line as UTF-8 to syslog first, then to standard error, which is flushed at once.
 */
#include "linux_system_log.h"

#include <cstdio>
#include <syslog.h>

LinuxSystemLog::LinuxSystemLog()
{
    ::openlog("malvory", LOG_PID, LOG_USER);
}

void LinuxSystemLog::log(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    ::syslog(LOG_NOTICE, "%s", bytes.constData());
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

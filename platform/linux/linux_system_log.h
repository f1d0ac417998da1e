#pragma once

#include "platform/port/system_log.h"

// The system log (syslog, as "malvory", facility user), and standard error for whoever started us.
class LinuxSystemLog : public SystemLog {
public:
    LinuxSystemLog();
    void log(const QString& line) override;
};

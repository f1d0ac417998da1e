/*
 * An interface through which callers hand lines of text to a log.
 */
#pragma once

#include <QString>

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void log(const QString& line) = 0;
};

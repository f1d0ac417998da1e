#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The system's process lister: one line per process of the machine.
class ProcessLister {
public:
    virtual ~ProcessLister() = default;
    // The lister's text for every process with the given columns, as ps's "-o" names them
    // ("pid=,ppid=,pcpu=,rss=": the empty titles leave the header out); nothing when the lister could
    // not be run. May be called off the main thread.
    virtual std::optional<QByteArray> listProcesses(const QString& columns) = 0;
};

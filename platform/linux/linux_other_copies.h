#pragma once

#include "platform/port/other_copies.h"

#include <QHash>

// Other copies on Linux: processes of this user whose /proc/<pid>/exe is the same file (device and
// inode) as this process's, never matched by name. Each copy is held by a process file descriptor
// taken when it was found, so a signal can only reach that process, never one that took its number
// after it ended.
class LinuxOtherCopies final : public OtherCopies {
public:
    // procRoot: where the process table is mounted (tests may hand another).
    explicit LinuxOtherCopies(QString procRoot = QStringLiteral("/proc"));
    ~LinuxOtherCopies() override;

    QList<qint32> find() override;
    bool terminate(qint32 pid) override;
    bool forceTerminate(qint32 pid) override;
    bool isTerminated(qint32 pid) override;

private:
    struct Copy {
        int pidfd = -1;
        quint64 startTime = 0; // for kernels without process descriptors
    };
    void forget();
    bool send(qint32 pid, int signal);

    QString m_proc;
    QHash<qint32, Copy> m_found;
};

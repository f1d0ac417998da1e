#pragma once

#include "platform/port/other_copies.h"

#include <QHash>
#include <QString>

// Other copies on Linux: the process of this user that holds the lock of the same settings domain
// (a record lock on "<domain>.lock" beside the settings file), whatever executable file it runs.
// Copies with a configuration folder of their own stay apart. The holder is named by the kernel
// (the lock's owner), never by a file's contents or a program's name, and is held by a process file
// descriptor taken while it still held the lock, so a signal can only reach that very process.
//
// This process takes the lock whenever find() sees it free, so the one that asked the others to
// quit holds it once they have gone.
class LinuxOtherCopies final : public OtherCopies {
public:
    // lockPath: the domain's lock file; made (mode 0600, folder 0700) at the first find(), never
    // before, so that a program run that never looks for copies leaves the folder untouched.
    explicit LinuxOtherCopies(QString lockPath);
    ~LinuxOtherCopies() override;

    QList<qint32> find() override;
    bool terminate(qint32 pid) override;
    bool forceTerminate(qint32 pid) override;
    bool isTerminated(qint32 pid) override;

    // Whether this process holds the lock now.
    bool holdsLock() const { return m_holding; }

private:
    struct Copy {
        int pidfd = -1;
        quint64 startTime = 0; // for kernels without process descriptors
    };
    void forget();
    bool send(qint32 pid, int signal);
    // The holder of the lock when another process holds it; 0 when this one took it or it cannot
    // be had (no file): then there is nobody to quit either.
    qint32 takeOrFindHolder();

    QString m_lockPath;
    int m_lockFd = -1;
    bool m_holding = false;
    QHash<qint32, Copy> m_found;
};

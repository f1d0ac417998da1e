#pragma once

#include <QList>

// Other running copies of this program, so that only one runs per settings domain and user. What
// counts as a copy is the backend's: on Linux the process of this user that holds the lock of the
// same settings file, whatever executable file it runs.
class OtherCopies {
public:
    virtual ~OtherCopies() = default;
    // The other copies running now, never this process. When there are none, this process becomes
    // the one the next copy finds.
    virtual QList<qint32> find() = 0;
    // Each acts only on a copy the last find() returned and returns whether the request was sent;
    // none waits. terminate asks the copy to quit, forceTerminate ends it.
    virtual bool terminate(qint32 pid) = 0;
    virtual bool forceTerminate(qint32 pid) = 0;
    // Whether the copy has ended (or is no copy the last find() returned).
    virtual bool isTerminated(qint32 pid) = 0;
};

#pragma once

#include <csignal>
#include <sys/resource.h>

// A write that fails part-way, as on a full disk, for any user and without touching the machine's
// file systems: while it lives, writing a regular file past `bytes` fails with EFBIG (SIGXFSZ, which
// would end the process, is ignored meanwhile). Only the soft limit is lowered, so it is raised back
// when the scope ends. It holds for the whole process: keep the scope to the one write under test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousAction = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) {
            return;
        }
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_inForce = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_inForce) {
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        }
        std::signal(SIGXFSZ, m_previousAction);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool inForce() const { return m_inForce; }

private:
    rlimit m_previous {};
    void (*m_previousAction)(int) = SIG_DFL;
    bool m_inForce = false;
};

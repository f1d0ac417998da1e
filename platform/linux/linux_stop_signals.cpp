#include "linux_stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One pipe per process: signal handlers are process-wide.
int g_pipe[2] = { -1, -1 };

constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a stop request; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

LinuxStopSignals::LinuxStopSignals() = default;

LinuxStopSignals::~LinuxStopSignals() = default;

void LinuxStopSignals::watch(std::function<void(int signal)> handler)
{
    m_handler = std::move(handler);
    if (m_notifier) {
        return;
    }
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // no pipe: the signals keep their usual effect
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readPipe(); });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        ::sigaction(s, &action, nullptr);
    }
    // A signal blocked by whoever started us would never arrive.
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) {
        sigaddset(&set, s);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void LinuxStopSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (m_handler) {
                m_handler(bytes[i]);
            }
        }
    }
}

#pragma once

#include "platform/port/stop_signals.h"

#include <memory>

class QSocketNotifier;

// Stop signals through a self-pipe: a handler installed with sigaction (which also overrides an
// inherited "ignore", unlike a signalfd) writes the signal's number into a pipe; a socket notifier
// on the main thread reads it and calls the handler there.
class LinuxStopSignals final : public StopSignals {
public:
    LinuxStopSignals();
    ~LinuxStopSignals() override;
    void watch(std::function<void(int signal)> handler) override;

private:
    void readPipe();

    std::function<void(int)> m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

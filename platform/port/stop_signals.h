#pragma once

#include <functional>

// The signals that ask the program to stop (SIGTERM, SIGINT, SIGHUP), delivered as ordinary work
// on the main queue rather than in signal context.
class StopSignals {
public:
    virtual ~StopSignals() = default;
    // From now on none of the three ends the process by itself, even when it was ignored at start:
    // each arrives as a call of handler(signal number) on the main queue. A second call replaces the
    // handler.
    virtual void watch(std::function<void(int signal)> handler) = 0;
};

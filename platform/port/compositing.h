#pragma once

#include "observers.h"

#include <functional>

// Whether a compositor draws the screen. Only then are the see-through pixels of the shell's
// windows blended with what lies behind them; without one a window is an opaque rectangle, its
// transparent pixels black.
class Compositing {
public:
    virtual ~Compositing() = default;
    virtual bool running() = 0;
    // Runs on the main thread after a compositor started or stopped.
    virtual ObserverId observeChanges(std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};

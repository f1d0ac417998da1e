#pragma once

#include <QString>

// The Alt+Tab window switcher.
class Switcher {
public:
    static Switcher& shared();
    // Starts the background work (use stamps, observers); once.
    void start();
    // The text behind "--switcher-report".
    static QString report();
    // Opens the switcher or moves its selection one tile.
    void step(bool back, int slot, bool stayOpen);
    void commit();
    void cancel();
};

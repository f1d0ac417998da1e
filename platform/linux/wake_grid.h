#pragma once

#include "platform/port/scheduler.h"

#include <optional>
#include <vector>

// When to wake for repeating timers that allow slack, so that timers of any periods run on as few
// wakes as their slack allows. Each timer keeps its own schedule (its n-th run is due n intervals
// after it was added) and runs at a wake between that due time and its slack after; a wake is put
// at the latest due time that still comes before the first slack runs out, so that every timer due
// by then runs on it. Times are seconds on any monotonic clock; nothing here reads one.
class WakeGrid {
public:
    void add(TimerId id, double now, double interval, double tolerance);
    void remove(TimerId id);
    bool contains(TimerId id) const;
    bool empty() const { return m_entries.empty(); }

    // When the next wake is to be; nothing while no timer is added.
    std::optional<double> nextWake() const;
    // The timers to run at now, in the order they were added; each one's next run is then due one
    // interval on (ticks missed while the process could not run are dropped, not run in a burst).
    std::vector<TimerId> takeDue(double now);

private:
    struct Entry {
        TimerId id = 0;
        double due = 0;
        double interval = 0;
        double tolerance = 0;
    };
    std::vector<Entry> m_entries; // in the order added
};

#include "wake_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A timer's wake comes at whole milliseconds: one due within this of the wake is due at it.
constexpr double wakeGranularity = 0.001;

} // namespace

void WakeGrid::add(TimerId id, double now, double interval, double tolerance)
{
    remove(id);
    // A period shorter than the granularity would come due at every wake for ever.
    const double period = std::max(interval, wakeGranularity);
    m_entries.push_back({ id, now + period, period, std::max(tolerance, 0.0) });
}

void WakeGrid::remove(TimerId id)
{
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

bool WakeGrid::contains(TimerId id) const
{
    return std::ranges::any_of(m_entries, [id](const Entry& e) { return e.id == id; });
}

std::optional<double> WakeGrid::nextWake() const
{
    if (m_entries.empty()) {
        return std::nullopt;
    }
    double deadline = std::numeric_limits<double>::infinity();
    for (const Entry& e : m_entries) {
        deadline = std::min(deadline, e.due + e.tolerance);
    }
    // Waking at the deadline would run the same timers; waking at the latest due time before it
    // runs them as early as that allows.
    double wake = -std::numeric_limits<double>::infinity();
    for (const Entry& e : m_entries) {
        if (e.due <= deadline) {
            wake = std::max(wake, e.due);
        }
    }
    return wake;
}

std::vector<TimerId> WakeGrid::takeDue(double now)
{
    std::vector<TimerId> due;
    for (Entry& e : m_entries) {
        if (e.due > now + wakeGranularity) {
            continue;
        }
        due.push_back(e.id);
        e.due += e.interval;
        if (e.due <= now) {
            e.due += std::ceil((now - e.due) / e.interval) * e.interval;
            if (e.due <= now) {
                e.due += e.interval;
            }
        }
    }
    return due;
}

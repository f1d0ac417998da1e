#pragma once

#include "platform/port/sound_output.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Scheduler;
class WorkQueue;

// The sound server seen from the main thread: every call runs on a queue of its own, since the
// server may take up to its time-out to answer, and each answer comes back on the main queue.
// Calls queue behind each other, so a change is read back after it was made.
class SoundControl {
public:
    SoundControl(Scheduler* scheduler, SoundOutput* output);

    bool available() const { return m_output != nullptr; }
    // done(state) on the main queue; nothing happens without a sound server.
    void read(std::function<void(VolumeState)> done);
    // Sets the level and clears mute; then done() on the main queue. Levels asked for while an
    // earlier one still waits for the queue replace it.
    void setLevel(int level, std::function<void()> done = {});
    void setMuted(bool muted, std::function<void()> done = {});
    // Reads the level and moves it by step (clamped to 0...100), clearing mute.
    void nudge(int step, std::function<void()> done = {});
    // Whether a read or change has not come back yet.
    bool busy() const { return *m_pending > 0; }

private:
    void run(std::function<std::function<void()>(SoundOutput&)> work);

    Scheduler* m_scheduler;
    SoundOutput* m_output;
    std::shared_ptr<WorkQueue> m_queue;
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
    // The level still to be set by the newest queued level change; empty once that change runs.
    struct LevelWish {
        std::mutex lock;
        std::optional<int> level;
        std::vector<std::function<void()>> done;
    };
    std::shared_ptr<LevelWish> m_levelWish = std::make_shared<LevelWish>();
};

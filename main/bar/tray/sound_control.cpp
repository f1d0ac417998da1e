#include "main/bar/tray/sound_control.h"

#include "platform/port/scheduler.h"

#include <algorithm>

SoundControl::SoundControl(Scheduler* scheduler, SoundOutput* output)
    : m_scheduler(scheduler)
    , m_output(scheduler ? output : nullptr)
{
    if (m_output) {
        m_queue = scheduler->serialQueue(QStringLiteral("malvory.sound"), Scheduler::Priority::Utility);
    }
}

void SoundControl::run(std::function<std::function<void()>(SoundOutput&)> work)
{
    if (!m_output) {
        return;
    }
    // A level asked for after this runs after it too, so it is not folded into an earlier one.
    m_levelWish = std::make_shared<LevelWish>();
    ++*m_pending;
    // The queue may outlive this object; it holds what it needs by value.
    m_queue->async([work = std::move(work), output = m_output, scheduler = m_scheduler, pending = m_pending] {
        std::function<void()> then = work(*output);
        scheduler->post([then = std::move(then), pending] {
            --*pending;
            if (then) {
                then();
            }
        });
    });
}

void SoundControl::read(std::function<void(VolumeState)> done)
{
    run([done = std::move(done)](SoundOutput& out) -> std::function<void()> {
        const VolumeState state = out.volume();
        return [done, state] { done(state); };
    });
}

void SoundControl::setLevel(int level, std::function<void()> done)
{
    if (!m_output) {
        return;
    }
    // A slider drag asks for a level per step; a server that takes a while to answer each gets only
    // the latest level still waiting, not every step in turn.
    const std::shared_ptr<LevelWish> wish = m_levelWish;
    bool waiting = false;
    {
        std::lock_guard lock(wish->lock);
        waiting = wish->level.has_value();
        wish->level = std::clamp(level, 0, 100);
        if (done) {
            wish->done.push_back(std::move(done));
        }
    }
    if (waiting) {
        return;
    }
    run([wish](SoundOutput& out) -> std::function<void()> {
        std::optional<int> latest;
        std::vector<std::function<void()>> dones;
        {
            std::lock_guard lock(wish->lock);
            std::swap(latest, wish->level);
            std::swap(dones, wish->done);
        }
        if (latest) {
            out.setLevel(*latest);
        }
        return [dones = std::move(dones)] {
            for (const auto& then : dones) {
                then();
            }
        };
    });
    // run() started a new wish; this one stays open for the levels asked until its job runs.
    m_levelWish = wish;
}

void SoundControl::setMuted(bool muted, std::function<void()> done)
{
    run([muted, done = std::move(done)](SoundOutput& out) {
        out.setMuted(muted);
        return done;
    });
}

void SoundControl::nudge(int step, std::function<void()> done)
{
    run([step, done = std::move(done)](SoundOutput& out) {
        out.setLevel(std::clamp(out.volume().level + step, 0, 100));
        return done;
    });
}

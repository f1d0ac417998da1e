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
    run([level, done = std::move(done)](SoundOutput& out) {
        out.setLevel(std::clamp(level, 0, 100));
        return done;
    });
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

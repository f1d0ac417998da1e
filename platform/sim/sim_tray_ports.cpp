/*
 * Simulates network, sound, sleep inhibition, screen capture and system links, recording what was
 * asked so a test can check it. Network and sound changes are stored at once, but their handlers
 * are called from blocks posted to the scheduler, so they run only when the test advances it.
 * Sound state is guarded by m_lock, which is released before callbacks run.
 */
#include "sim_tray_ports.h"

#include "sim_scheduler.h"

#include <algorithm>

struct SimNetwork::Watch final : NetworkWatch {
    SimNetwork* network;
    int id;
    ~Watch() override
    {
        // Destroying the watch is what unregisters its handler, so the caller must keep the
        // returned object to go on hearing changes.
        auto& list = network->m_handlers;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& h) { return h.first == id; }),
            list.end());
    }
};

std::unique_ptr<NetworkWatch> SimNetwork::watch(std::function<void(NetworkPath)> handler)
{
    auto w = std::make_unique<Watch>();
    w->network = this;
    w->id = m_nextId++;
    m_handlers.emplace_back(w->id, handler);
    const int id = w->id;
    // The first path is delivered later, not inside watch(). The handler is looked up by id at
    // that point, so a watch dropped before then hears nothing.
    m_scheduler.post([this, id] {
        for (auto& [hid, h] : m_handlers) {
            if (hid == id) {
                h(m_path);
            }
        }
    });
    return w;
}

void SimNetwork::setWifiEnabled(bool on)
{
    if (m_wifi) {
        m_wifi = on;
    }
}

void SimNetwork::setPath(NetworkPath path)
{
    m_path = path;
    m_scheduler.post([this] {
        // Handlers may add or drop watches while being called, so the loop goes over a copy. The
        // path is read at delivery: two changes before the queue runs give two calls, both with
        // the latest path.
        const auto handlers = m_handlers;
        for (auto& [id, h] : handlers) {
            h(m_path);
        }
    });
}

VolumeState SimSoundOutput::volume()
{
    VolumeState state;
    {
        std::lock_guard lock(m_lock);
        ++m_reads;
        state = m_state;
    }
    // The hook runs after the state was copied and the lock released, so it can change the volume
    // while the caller still gets the earlier reading.
    if (afterRead) {
        afterRead();
    }
    return state;
}

void SimSoundOutput::setLevel(int level)
{
    {
        std::lock_guard lock(m_lock);
        // Setting a level also clears the mute. A level of 130 is stored as 100 and recorded as
        // "level 100".
        m_state = { std::clamp(level, 0, 100), false };
        m_commands << QStringLiteral("level %1").arg(m_state.level);
    }
    // Called once the lock is released, because changed() takes it again.
    changed();
}

void SimSoundOutput::setMuted(bool muted)
{
    {
        std::lock_guard lock(m_lock);
        m_state.muted = muted;
        m_commands << (muted ? QStringLiteral("mute on") : QStringLiteral("mute off"));
    }
    changed();
}

void SimSoundOutput::setState(VolumeState state)
{
    {
        std::lock_guard lock(m_lock);
        // Unlike setLevel and setMuted, this records no command, so a test can tell an outside
        // change from a requested one.
        m_state = state;
    }
    changed();
}

std::optional<ObserverId> SimSoundOutput::observeChanges(std::function<void()> changed)
{
    if (!tellsChanges) {
        return std::nullopt;
    }
    std::lock_guard lock(m_lock);
    const ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(changed));
    return id;
}

void SimSoundOutput::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_lock);
    m_observers.erase(id);
}

int SimSoundOutput::observers() const
{
    std::lock_guard lock(m_lock);
    return int(m_observers.size());
}

// Commands come from the sound queue's thread; the observers hear on the main queue, those that
// were there when the change came and still are.
void SimSoundOutput::changed()
{
    std::vector<ObserverId> told;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [id, observer] : m_observers) {
            told.push_back(id);
        }
    }
    m_scheduler.post([this, told] {
        for (ObserverId id : told) {
            // Copied under the lock and called outside it, so an observer can read the volume or
            // remove itself.
            std::function<void()> observer;
            {
                std::lock_guard lock(m_lock);
                if (auto it = m_observers.find(id); it != m_observers.end()) {
                    observer = it->second;
                }
            }
            if (observer) {
                observer();
            }
        }
    });
}

QStringList SimSoundOutput::commands() const
{
    std::lock_guard lock(m_lock);
    return m_commands;
}

int SimSoundOutput::reads() const
{
    std::lock_guard lock(m_lock);
    return m_reads;
}

bool SimIdleInhibitor::inhibit(const QString& why)
{
    // One hold at most: a repeated request returns true but keeps the first reason and isn't
    // counted. A refusal while nothing is held returns false.
    if (refuse || m_held) {
        return m_held;
    }
    m_held = true;
    reason = why;
    ++taken;
    return true;
}

void SimIdleInhibitor::release()
{
    // A single release ends the hold however many times inhibit() was called; releasing with
    // nothing held isn't counted.
    if (m_held) {
        m_held = false;
        ++released;
    }
}

bool SimScreenCapture::start(CaptureKind kind, const QString& path)
{
    // A failed start leaves no entry in shots.
    if (fails) {
        return false;
    }
    shots << Shot { kind, path };
    return true;
}

bool SimSystemLinks::open(SystemLink link)
{
    // Only links that were available are recorded as opened.
    if (!available(link)) {
        return false;
    }
    opened << link;
    return true;
}

#include "sim_tray_ports.h"

#include "sim_scheduler.h"

#include <algorithm>

struct SimNetwork::Watch final : NetworkWatch {
    SimNetwork* network;
    int id;
    ~Watch() override
    {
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
        const auto handlers = m_handlers;
        for (auto& [id, h] : handlers) {
            h(m_path);
        }
    });
}

VolumeState SimSoundOutput::volume()
{
    std::lock_guard lock(m_lock);
    ++m_reads;
    return m_state;
}

void SimSoundOutput::setLevel(int level)
{
    std::lock_guard lock(m_lock);
    m_state = { std::clamp(level, 0, 100), false };
    m_commands << QStringLiteral("level %1").arg(m_state.level);
}

void SimSoundOutput::setMuted(bool muted)
{
    std::lock_guard lock(m_lock);
    m_state.muted = muted;
    m_commands << (muted ? QStringLiteral("mute on") : QStringLiteral("mute off"));
}

void SimSoundOutput::setState(VolumeState state)
{
    std::lock_guard lock(m_lock);
    m_state = state;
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
    if (m_held) {
        m_held = false;
        ++released;
    }
}

bool SimScreenCapture::start(CaptureKind kind, const QString& path)
{
    if (fails) {
        return false;
    }
    shots << Shot { kind, path };
    return true;
}

bool SimSystemLinks::open(SystemLink link)
{
    if (!available(link)) {
        return false;
    }
    opened << link;
    return true;
}

#pragma once

#include <QString>

#include <functional>
#include <utility>

// Keeps the display from sleeping or dimming while held.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    // Asks without waiting: the inhibition takes hold when the system grants it, and nothing is held
    // when it refuses or does not answer. False when there is no service to ask at all.
    virtual bool inhibit(const QString& reason) = 0;
    // Releases what inhibit() took; nothing when nothing is held.
    virtual void release() = 0;

    // Runs on the main queue when an inhibition asked for could not be had after all (refused, or
    // no answer in time); nothing is held then. One handler; a later one replaces it.
    void setRefusedHandler(std::function<void()> handler) { m_refused = std::move(handler); }

protected:
    void refused()
    {
        if (m_refused) {
            m_refused();
        }
    }

private:
    std::function<void()> m_refused;
};

#pragma once

#include <functional>
#include <optional>
#include <utility>

// The session's power commands: locking the screen, sleeping, ending the session, restarting and
// shutting the machine down.
enum class PowerAction { lock, sleep, logOut, restart, shutDown };

class SessionPower {
public:
    virtual ~SessionPower() = default;
    // Whether this machine offers the action to this user, as last heard (the system may still ask
    // for authorisation when it runs); nothing while that is not known: not answered yet, or the
    // service stopped answering. Never waits.
    virtual std::optional<bool> offers(PowerAction action) = 0;
    // Asks the system again without waiting; the change handler runs on the main queue when an
    // answer changes what offers() reports.
    virtual void refresh() = 0;
    // Starts the action without waiting for it; a refusal is not reported.
    virtual void perform(PowerAction action) = 0;

    // One handler; a later one replaces it.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

protected:
    void changed()
    {
        if (m_changed) {
            m_changed();
        }
    }

private:
    std::function<void()> m_changed;
};

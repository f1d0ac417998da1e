#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

// The session's power commands: locking the screen, sleeping, ending the session, restarting and
// shutting the machine down.
enum class PowerAction { lock, sleep, logOut, restart, shutDown };

// Why the system did not do an action, as far as it said.
enum class PowerFailure {
    unexplained, // refused or failed without saying why
    unreachable, // the service that does it is not there
    noAnswer, // asked, and no answer (or none that makes sense) came in time
    noSession, // the system knows no session of this user to end
    notAllowed, // this user may not do it
};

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
    // Starts the action without waiting for it; when the system refuses or cannot do it, the
    // failure handlers run on the main queue, told why as far as the system said.
    virtual void perform(PowerAction action) = 0;

    // Adds a handler of changes; its id removes it.
    int addChangeHandler(std::function<void()> handler)
    {
        m_handlers.emplace(++m_lastHandler, std::move(handler));
        return m_lastHandler;
    }
    void removeChangeHandler(int id) { m_handlers.erase(id); }
    // Adds a handler of actions that failed; its id removes it.
    int addFailureHandler(std::function<void(PowerAction, PowerFailure)> handler)
    {
        m_failureHandlers.emplace(++m_lastHandler, std::move(handler));
        return m_lastHandler;
    }
    void removeFailureHandler(int id) { m_failureHandlers.erase(id); }

protected:
    void changed()
    {
        // A handler may remove handlers: the ones present when the change came are told.
        const auto handlers = m_handlers;
        for (const auto& [id, handler] : handlers) {
            if (m_handlers.count(id)) {
                handler();
            }
        }
    }

    void failed(PowerAction action, PowerFailure why = PowerFailure::unexplained)
    {
        const auto handlers = m_failureHandlers;
        for (const auto& [id, handler] : handlers) {
            if (m_failureHandlers.count(id)) {
                handler(action, why);
            }
        }
    }

private:
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::function<void(PowerAction, PowerFailure)>> m_failureHandlers;
    int m_lastHandler = 0;
};

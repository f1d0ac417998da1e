#pragma once

// The session's power commands: locking the screen, sleeping, ending the session, restarting and
// shutting the machine down.
enum class PowerAction { lock, sleep, logOut, restart, shutDown };

class SessionPower {
public:
    virtual ~SessionPower() = default;
    // Whether this machine offers the action to this user now (the system may still ask for
    // authorisation when it runs). Asked every time the power menu is built.
    virtual bool offers(PowerAction action) = 0;
    // Starts the action without waiting for it; a refusal is not reported.
    virtual void perform(PowerAction action) = 0;
};

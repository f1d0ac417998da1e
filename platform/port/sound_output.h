#pragma once

#include "platform/port/observers.h"

#include <QtGlobal>

#include <functional>
#include <optional>

// The output volume of the sound server.
struct VolumeState {
    int level = 0; // 0...100
    bool muted = false;
    bool available = true; // false: no sound server answered
    friend bool operator==(const VolumeState&, const VolumeState&) = default;
};

// Calls may wait for the sound server up to a time-out: never call them on the main thread. The
// observers are the exception: they are added and removed on the main thread and return at once.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Not available (level 0, not muted) when the server does not answer.
    virtual VolumeState volume() = 0;
    // Sets the level (clamped to 0...100) and clears mute.
    virtual void setLevel(int level) = 0;
    virtual void setMuted(bool muted) = 0;

    // Where the server tells of changes to what volume() reads (this program's own included):
    // changed runs on the main thread, from the event loop, after each change or burst of changes,
    // until removeObserver; the token to remove it. Where it cannot tell, nothing, and the caller
    // reads the volume now and then.
    virtual std::optional<ObserverId> observeChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return std::nullopt;
    }
    virtual void removeObserver(ObserverId id) { Q_UNUSED(id); }
    // False where no server can answer at all now (the way to reach one is missing), so that a
    // caller that reads now and then need not ask; answers at once, on the main thread.
    virtual bool mayAnswer() { return true; }
};

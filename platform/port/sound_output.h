#pragma once

// The output volume of the sound server.
struct VolumeState {
    int level = 0; // 0...100
    bool muted = false;
    friend bool operator==(const VolumeState&, const VolumeState&) = default;
};

// Calls may wait for the sound server up to a time-out: never call them on the main thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Level 0, not muted, when the server does not answer.
    virtual VolumeState volume() = 0;
    // Sets the level (clamped to 0...100) and clears mute.
    virtual void setLevel(int level) = 0;
    virtual void setMuted(bool muted) = 0;
};

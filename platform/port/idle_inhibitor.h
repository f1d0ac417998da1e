#pragma once

#include <QString>

// Keeps the display from sleeping or dimming while held.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    // False when the system refused or has no such service; nothing is held then.
    virtual bool inhibit(const QString& reason) = 0;
    // Releases what inhibit() took; nothing when nothing is held.
    virtual void release() = 0;
};

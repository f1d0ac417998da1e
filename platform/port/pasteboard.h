#pragma once

#include <QString>

// The general pasteboard (the clipboard).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Empties it and puts text on it as plain text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() = 0;
};

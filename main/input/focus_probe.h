#pragma once

#include "platform/port/workspace.h"

#include <QString>

#include <optional>

// What has the keyboard focus in the front application, asked of the Accessibility and Workspace
// ports within a bound of time: every read after the bound has passed counts as missing, and no
// single read may wait longer than what is left of it. Main thread.
namespace FocusProbe {
// The front application's identifier as the Workspace port names it; none without one.
std::optional<QString> frontApplication();
// The file manager's application as its port names it; none without a file-manager port.
std::optional<QString> fileManagerApplication();
// How the front application pastes; the platform's paste chord when none is in front.
PasteKeys frontPasteKeys();

struct Focus {
    // The focused element's role, when it could be read in time.
    std::optional<QString> role;
    // The subrole of the focused element's window: none when there is no window (or no focused
    // element); an empty text when the window's subrole cannot be read as a text.
    std::optional<QString> windowSubrole;
    bool hasElement = false;
    bool hasWindow = false;
};
// Reads at most the focused element, its role, its window and that window's subrole.
Focus read(double bound, bool wantWindow);
// A role that takes typed text: a text field or area, a search field, a combo box.
bool isTextRole(const std::optional<QString>& role);
} // namespace FocusProbe

#pragma once

#include "platform/port/event_tap.h"

#include <QSet>
#include <QString>

class Snapper;

// A double-click on another application's title bar maximises the window, puts a window this
// program maximised back, or minimises it, as Settings::titleBarAction chooses. Called by the
// program's one event tap with every left-mouse-down and -up; main thread only.
namespace TitleBar {

// Roles of the elements in a title bar that take clicks of their own.
const QSet<QString>& reject();

// True when the event belongs to the title-bar action (a plain double-click on another
// application's title bar, or the mouse-up of one): the tap then swallows it. The window changes
// a moment later on the main queue, through snapper.
bool handle(const InputEvent& event, Snapper& snapper);
bool handle(const InputEvent& event);

// The whole hit test, for every Accessibility query together: a hung application can never stall
// the pointer for longer. Well above what the queries take on a busy machine: reading a window's
// facts took up to 10 ms there, and a shorter deadline let double-clicks pass unanswered.
inline constexpr double deadline = 0.1;

} // namespace TitleBar

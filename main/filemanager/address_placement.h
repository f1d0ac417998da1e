#pragma once

#include "platform/port/file_manager.h"
#include "platform/port/geometry.h"

#include <optional>

// Where the address bar stands. Frames of the results are interface coordinates.
namespace AddressPlacement {

// The left edge of the status items in a global menu bar: the leftmost item in the right half of
// the screen's top strip, else the screen's maximum x - 300.
double statusItemsStart(const Rect& screenFrame, const QList<GlobalMenuBar::StatusItem>& items);

// In a global menu bar, between the end of the file manager's menus and rightEdge (the notch, else
// the first status item); none when the menu bar is under 20 points high or the room under 220.
std::optional<Rect> inMenuBar(
    const Rect& screenFrame, const Rect& visibleFrame, double menusEnd, double rightEdge);

// On a desktop without a global menu bar: over the title bar of the file manager's front window,
// clear of its icon and buttons (above the window when it has no title bar, along its top edge
// when the screen ends there); none under 220 points.
std::optional<Rect> onWindow(const FileManagerWindow& window, double mainHeight);

} // namespace AddressPlacement

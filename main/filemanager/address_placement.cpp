/*
 * Works out the address bar's frame by arithmetic on screen and window frames, either within the
 * menu bar or on a window's title bar. Both ways cap the width at a maximum and give none when too
 * little is left.
 */
#include "main/filemanager/address_placement.h"

#include <algorithm>

namespace AddressPlacement {

namespace {
    constexpr double kMaxWidth = 680;
    constexpr double kMinWidth = 220;
    constexpr double kMaxHeight = 24;
    // Room the window manager's title bar keeps for the window's icon (left) and its buttons (right).
    constexpr double kTitleBarLeft = 28;
    constexpr double kTitleBarRight = 84;
} // namespace

double statusItemsStart(const Rect& screenFrame, const QList<GlobalMenuBar::StatusItem>& items)
{
    double edge = screenFrame.maxX() - 300;
    for (const auto& item : items) {
        // Very wide items are passed over, and the limit lies 100 points left of the middle, so
        // items slightly past the centre still count.
        if (item.y < 4 && item.width < 400 && item.x > screenFrame.midX() - 100
            && item.x < screenFrame.maxX()) {
            edge = std::min(edge, item.x);
        }
    }
    return edge;
}

std::optional<Rect> inMenuBar(
    const Rect& screenFrame, const Rect& visibleFrame, double menusEnd, double rightEdge)
{
    const double menuBar = screenFrame.maxY() - visibleFrame.maxY();
    // Written as a negation so that a height that is not a number gives none too.
    if (!(menuBar >= 20)) {
        return std::nullopt;
    }
    const double left = screenFrame.minX() + menusEnd + 12;
    const double width = std::min(rightEdge - left - 10, kMaxWidth);
    if (width < kMinWidth) {
        return std::nullopt;
    }
    // A menu bar 25 points high gives a height of 19, with 3 points above and below.
    const double height = std::min(menuBar - 6, kMaxHeight);
    const double y = screenFrame.maxY() - menuBar + (menuBar - height) / 2;
    return Rect(left, y, width, height);
}

std::optional<Rect> onWindow(const FileManagerWindow& window, double mainHeight)
{
    const Rect& f = window.frame;
    const double left = f.minX() + kTitleBarLeft;
    // A window 400 points wide leaves 400 - 28 - 84 - 10 = 278; below 342 there is no room.
    const double width = std::min(f.maxX() - kTitleBarRight - left - 10, kMaxWidth);
    if (width < kMinWidth) {
        return std::nullopt;
    }
    double height = kMaxHeight;
    double axTop;
    if (window.titleBarHeight >= 16) {
        height = std::min(window.titleBarHeight - 2, kMaxHeight);
        axTop = f.minY() + (window.titleBarHeight - height) / 2;
    } else {
        // Above the window, or along its top edge when the screen ends there.
        axTop = f.minY() - height >= 0 ? f.minY() - height : f.minY();
    }
    // Window frames count y from the top downwards, so the result is flipped with the main
    // screen's height.
    return flipRect(Rect(left, axTop, width, height), mainHeight);
}

} // namespace AddressPlacement

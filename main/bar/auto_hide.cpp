#include "main/bar/auto_hide.h"

AutoHide::Step AutoHide::check(
    Point pointer, const Rect& barRect, bool barTop, const Rect& panelFrame, bool busy, double now)
{
    // Rectangles are half-open, and the topmost pixel row of a screen converts to its maxY: the top
    // bar's zone takes that row in, or pushing against the top edge would never bring it back.
    const Rect zone = barTop ? Rect(barRect.minX(), barRect.minY(), barRect.width(), barRect.height() + 1)
                             : Rect(barRect.minX(), barRect.minY(), barRect.width(), 2);
    bool active = zone.contains(pointer);
    if (!active) {
        if (autoHidden) {
            if (!busy) {
                return Step::None;
            }
            active = true;
        } else {
            const Rect near(
                panelFrame.minX(), panelFrame.minY() - 4, panelFrame.width(), panelFrame.height() + 8);
            if (!busy && !near.contains(pointer)) {
                if (now - lastActive > autoHideDelay) {
                    autoHidden = true;
                    return Step::OrderOut;
                }
                return Step::None;
            }
        }
    }
    lastActive = now;
    if (autoHidden) {
        autoHidden = false;
        return Step::OrderFront;
    }
    return Step::None;
}

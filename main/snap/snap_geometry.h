#pragma once

#include "platform/port/geometry.h"

#include <QList>

#include <array>
#include <optional>

// The places a window can be snapped to. The order is fixed: film mode names the first seven by
// position, and every caller that stores or sends a zone relies on it.
enum class SnapZone {
    left,
    right,
    full,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    leftThird,
    centerThird,
    rightThird,
    leftTwoThirds,
    rightTwoThirds,
};

inline constexpr std::array<SnapZone, 12> allSnapZones { SnapZone::left, SnapZone::right, SnapZone::full,
    SnapZone::topLeft, SnapZone::topRight, SnapZone::bottomLeft, SnapZone::bottomRight, SnapZone::leftThird,
    SnapZone::centerThird, SnapZone::rightThird, SnapZone::leftTwoThirds, SnapZone::rightTwoThirds };

// The half snap assist offers to fill after a half snap; nothing for the other zones.
inline std::optional<SnapZone> opposite(SnapZone zone)
{
    switch (zone) {
    case SnapZone::left:
        return SnapZone::right;
    case SnapZone::right:
        return SnapZone::left;
    default:
        return std::nullopt;
    }
}

// One screen, interface coordinates. visible leaves out the menu bar and docks.
struct SnapScreen {
    Rect frame;
    Rect visible;
    bool hasBar = false;
};

// What the geometry needs of the taskbar settings.
struct SnapBar {
    double height = 0;
    bool top = false;
    bool autoHide = false; // a hiding bar takes no room
};

// A snap edge or corner under the pointer.
struct SnapHit {
    int screen = 0;
    SnapZone zone = SnapZone::left;
    bool shared = false; // the edge borders another screen: it acts only after the pointer rests there
    friend bool operator==(const SnapHit&, const SnapHit&) = default;
};

// The layout-picker band at the top middle of a screen.
struct PickerBand {
    int screen = 0;
    bool shared = false; // another screen sits directly above
    friend bool operator==(const PickerBand&, const PickerBand&) = default;
};

// The arithmetic of snapping, free of any window system. Screen frames and pointer positions are
// interface coordinates; usable areas, zone rectangles and window frames are Accessibility
// coordinates. Element 0 of a screen list is the main screen. Pure and thread-safe.
namespace SnapGeometry {

inline constexpr double outerEdge = 4; // a snap edge that borders no other screen
inline constexpr double sharedEdge = 10; // a snap edge that borders another screen
inline constexpr double corner = 120; // the corner stretches along an edge

Rect axRect(const Rect& r, double mainHeight);
Rect usable(const SnapScreen& screen, double mainHeight, const SnapBar& bar);
Rect rect(SnapZone zone, const Rect& area);
// The screen under a point: its frame, else its frame grown by 1 point (outer borders).
std::optional<int> screenIndex(Point at, const QList<SnapScreen>& screens);
// The screen a window belongs to; 0 when the list is empty or the window meets no screen.
int screenIndex(const Rect& forWindow, const QList<SnapScreen>& screens);
// Whether a screen other than `except` contains the point.
bool continues(Point p, const QList<SnapScreen>& screens, int except);
std::optional<SnapHit> hit(Point at, const QList<SnapScreen>& screens, double barHeight);
std::optional<PickerBand> pickerBand(Point at, const QList<SnapScreen>& screens);

// Checks the geometry on fixed screen arrangements, one line per check on standard output and a
// summary line; true when every check passed.
bool selfTest();

} // namespace SnapGeometry

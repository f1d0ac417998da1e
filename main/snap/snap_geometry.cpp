/*
 * Works out where a dragged pointer snaps and which rectangle a snapped window gets, from plain
 * numbers alone. Screens and pointer positions count y upwards; usable(), rect() and window frames
 * count it downwards from the top of the main screen, which must be first in the list. A pointer
 * goes through hit() or pickerBand(), which find its screen and ask continues() whether another
 * screen lies beyond the edge. For the window, usable() gives the area and rect() cuts the zone
 * out of it. selfTest() checks these rules against fixed monitor arrangements.
 */
#include "main/snap/snap_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace SnapGeometry {

// Turns an upward rectangle into a downward one. With a main height of 900, a screen from y 900 to
// 1980 above the main one runs from -1080 to 0.
Rect axRect(const Rect& r, double mainHeight)
{
    return flipRect(r, mainHeight);
}

// Gives the area left for windows, in downward coordinates. For a main screen 900 high with 25
// points taken at the top and 70 at the bottom, a 44-point bar at the bottom gives y 25 and height
// 805, since the 70 already cover it. The same bar at the top gives y 69 and height 761. Left and
// right limits come from the visible area alone.
Rect usable(const SnapScreen& screen, double mainHeight, const SnapBar& bar)
{
    const Rect& frame = screen.frame;
    const Rect& visible = screen.visible;
    // A bar that hides itself takes no room.
    const double b = screen.hasBar && !bar.autoHide ? bar.height : 0;
    // A menu bar and a bar at the top add up; a dock and a bar at the bottom overlap.
    const double top = (frame.maxY() - visible.maxY()) + (bar.top ? b : 0);
    const double bottom = std::max(visible.minY() - frame.minY(), bar.top ? 0 : b);
    return Rect(
        visible.minX(), mainHeight - frame.maxY() + top, visible.width(), frame.height() - top - bottom);
}

// Cuts a zone out of an area whose y grows downwards, so the top zones start at area.y(). The far
// piece of a split takes what the near one leaves, not a rounded share of its own, so the two
// halves always meet and end at the area's edge.
Rect rect(SnapZone zone, const Rect& area)
{
    const double x = area.x(), y = area.y(), w = area.width(), h = area.height();
    // std::round takes halves away from zero: a width of 1001 splits 501 / 500.
    const double H = std::round(w / 2), V = std::round(h / 2);
    // A third and the two thirds beside it use the same split point: a width of 1000 gives 333 and
    // 667 from the left, or 667 and 333.
    const double T = std::round(w / 3), TT = std::round(2 * w / 3);
    switch (zone) {
    case SnapZone::left:
        return Rect(x, y, H, h);
    case SnapZone::right:
        return Rect(x + H, y, w - H, h);
    case SnapZone::full:
        return Rect(x, y, w, h);
    case SnapZone::topLeft:
        return Rect(x, y, H, V);
    case SnapZone::topRight:
        return Rect(x + H, y, w - H, V);
    case SnapZone::bottomLeft:
        return Rect(x, y + V, H, h - V);
    case SnapZone::bottomRight:
        return Rect(x + H, y + V, w - H, h - V);
    case SnapZone::leftThird:
        return Rect(x, y, T, h);
    case SnapZone::centerThird:
        return Rect(x + T, y, T, h);
    case SnapZone::rightThird:
        return Rect(x + TT, y, w - TT, h);
    case SnapZone::leftTwoThirds:
        return Rect(x, y, TT, h);
    case SnapZone::rightTwoThirds:
        return Rect(x + T, y, w - T, h);
    }
    // Reached only by a value outside the cases above, which gets the whole area.
    return Rect(x, y, w, h);
}

static Rect grown(const Rect& r, double by)
{
    return Rect(r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by);
}

// Finds the screen under the pointer, which counts y upwards. All exact frames are tried before
// the one-point margin, so the margin cannot take a point from a neighbour: x 1440.5 belongs to a
// screen that starts at 1440, though it is also within a point of one that ends there. The margin
// catches a pointer resting just outside the outermost edge.
std::optional<int> screenIndex(Point at, const QList<SnapScreen>& screens)
{
    for (int i = 0; i < screens.size(); ++i) {
        if (screens[i].frame.contains(at)) {
            return i;
        }
    }
    for (int i = 0; i < screens.size(); ++i) {
        if (grown(screens[i].frame, 1).contains(at)) {
            return i;
        }
    }
    return std::nullopt;
}

// Finds the screen of a window, whose frame counts y downwards, so the screens are flipped first.
// The centre decides; only when it is on no screen does the largest overlap count. Without any
// overlap, or without screens, the answer is 0, so callers that index the list must know it is not
// empty.
int screenIndex(const Rect& forWindow, const QList<SnapScreen>& screens)
{
    if (screens.isEmpty()) {
        return 0;
    }
    const double mainHeight = screens[0].frame.height();
    std::vector<Rect> frames;
    frames.reserve(screens.size());
    for (const SnapScreen& s : screens) {
        frames.push_back(axRect(s.frame, mainHeight));
    }
    const Point centre { forWindow.midX(), forWindow.midY() };
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].contains(centre)) {
            return int(i);
        }
    }
    int best = 0;
    double bestArea = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double w
            = std::min(frames[i].maxX(), forWindow.maxX()) - std::max(frames[i].minX(), forWindow.minX());
        const double h
            = std::min(frames[i].maxY(), forWindow.maxY()) - std::max(frames[i].minY(), forWindow.minY());
        // Both sides must be positive, or two negative ones would multiply to a false area. On a
        // tie the earlier screen stays.
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = int(i);
            bestArea = w * h;
        }
    }
    return best;
}

// Tells whether a screen other than except holds the point. Callers pass a point just beyond an
// edge to learn whether the pointer could move on there.
bool continues(Point p, const QList<SnapScreen>& screens, int except)
{
    for (int i = 0; i < screens.size(); ++i) {
        if (i != except && screens[i].frame.contains(p)) {
            return true;
        }
    }
    return false;
}

// Finds the zone for a pointer position, in upward coordinates. Sides are tested before the top,
// so a point in both strips is settled by the side. The result also says whether the edge is
// shared with another screen; the waiting that calls for is left to the caller.
std::optional<SnapHit> hit(Point at, const QList<SnapScreen>& screens, double barHeight)
{
    const std::optional<int> index = screenIndex(at, screens);
    if (!index) {
        return std::nullopt;
    }
    const int i = *index;
    const Rect& F = screens[i].frame;
    // The probes are taken at the pointer's own height or column, so one edge can be shared in
    // part. Beside a main screen 900 high, the left edge of a screen 1080 high is shared at y 450
    // but an outer edge at y 1000.
    const bool leftShared = continues({ F.minX() - 2, at.y }, screens, i);
    const bool rightShared = continues({ F.maxX() + 1, at.y }, screens, i);
    const bool topShared = continues({ at.x, F.maxY() + 1 }, screens, i);
    const double leftWidth = leftShared ? sharedEdge : outerEdge;
    const double rightWidth = rightShared ? sharedEdge : outerEdge;
    const double topWidth = topShared ? sharedEdge : outerEdge;
    const bool nearTop = at.y >= F.maxY() - corner;
    // Raised by the bar wherever it sits and whether or not it hides.
    const bool nearBottom = at.y <= F.minY() + (screens[i].hasBar ? barHeight : 0) + corner;

    if (at.x <= F.minX() + leftWidth) {
        // On a low screen the two corner ranges can overlap; the top one then wins.
        const SnapZone z = nearTop ? SnapZone::topLeft : nearBottom ? SnapZone::bottomLeft : SnapZone::left;
        return SnapHit { i, z, leftShared };
    }
    if (at.x >= F.maxX() - rightWidth) {
        const SnapZone z = nearTop ? SnapZone::topRight
            : nearBottom           ? SnapZone::bottomRight
                                   : SnapZone::right;
        return SnapHit { i, z, rightShared };
    }
    if (at.y >= F.maxY() - topWidth) {
        // Only points outside both side strips get here, so these corners widen the quarters along
        // the top edge. At the self-test's sizes, x 60 at y 898 is the top left quarter and x 720
        // is the full zone.
        const SnapZone z = at.x < F.minX() + corner ? SnapZone::topLeft
            : at.x > F.maxX() - corner              ? SnapZone::topRight
                                                    : SnapZone::full;
        return SnapHit { i, z, topShared };
    }
    // No bottom edge: dragging to the bottom of a screen never snaps.
    return std::nullopt;
}

// The band is the top 30 points of a screen, over the middle 40 percent of its width: on a 1440 by
// 900 screen, x between 432 and 1008 and y from 870. It overlaps the top strip of hit(), so at
// (720, 898) both functions answer, and the caller has to choose.
std::optional<PickerBand> pickerBand(Point at, const QList<SnapScreen>& screens)
{
    const std::optional<int> index = screenIndex(at, screens);
    if (!index) {
        return std::nullopt;
    }
    const Rect& F = screens[*index].frame;
    const bool inBand
        = at.y >= F.maxY() - 30 && at.x > F.minX() + 0.3 * F.width() && at.x < F.maxX() - 0.3 * F.width();
    if (!inBand) {
        return std::nullopt;
    }
    // The flag tells whether another screen lies above this spot, by the same probe hit() uses for
    // the top edge.
    return PickerBand { *index, continues({ at.x, F.maxY() + 1 }, screens, *index) };
}

// ---- Self-test ------------------------------------------------------------------------------

namespace {

    struct Arrangement {
        const char* name;
        QList<SnapScreen> screens;
    };

    // The visible area leaves 25 points free at the top and 70 at the bottom. This screen comes
    // first in each arrangement, because index 0 stands for the main screen.
    const SnapScreen mainScreen { Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), true };
    constexpr double mainHeight = 900;
    constexpr double barSize = 44;

    // The order of the screens matters: the expected indexes in the cases below are positions in
    // these lists. In the three-screen arrangement the small one is 1 and the large one 2.
    QList<Arrangement> arrangements()
    {
        return {
            { "one screen", { mainScreen } },
            { "second screen to the right",
                { mainScreen, { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080), false } } },
            { "second screen to the left (negative coordinates)",
                { mainScreen, { Rect(-1920, -90, 1920, 1080), Rect(-1920, -90, 1920, 1055), false } } },
            { "second screen above",
                { mainScreen, { Rect(-240, 900, 1920, 1080), Rect(-240, 900, 1920, 1055), false } } },
            { "different sizes: small on the right, large on the left",
                { mainScreen, { Rect(1440, 180, 1280, 720), Rect(1440, 180, 1280, 720), false },
                    { Rect(-2560, -300, 2560, 1440), Rect(-2560, -300, 2560, 1415), false } } },
            { "a taskbar on every monitor",
                { mainScreen, { Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1055), true } } },
        };
    }

    // Returns a reference into all, which must outlive its use. Names are compared as text, since
    // == on the bare pointers would compare addresses. An unknown name gives an empty list, so the
    // names in the cases must match arrangements() letter for letter.
    const QList<SnapScreen>& screensOf(const QList<Arrangement>& all, const char* name)
    {
        for (const Arrangement& a : all) {
            if (std::string(a.name) == name) {
                return a.screens;
            }
        }
        static const QList<SnapScreen> none;
        return none;
    }

    // Both flags off, then each of them on by itself.
    const SnapBar barSettings[]
        = { { barSize, false, false }, { barSize, true, false }, { barSize, false, true } };

    // The tolerance of 0.01 absorbs rounding of fractions. An empty rectangle fails even when it
    // lies within b.
    bool inside(const Rect& a, const Rect& b)
    {
        return a.minX() >= b.minX() - 0.01 && a.minY() >= b.minY() - 0.01 && a.maxX() <= b.maxX() + 0.01
            && a.maxY() <= b.maxY() + 0.01 && a.width() > 0 && a.height() > 0;
    }

    // The shared area; rectangles that only touch have none.
    double overlap(const Rect& a, const Rect& b)
    {
        const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
        const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
        return w > 0 && h > 0 ? w * h : 0;
    }

    bool near(double a, double b)
    {
        return std::abs(a - b) <= 0.01;
    }

    class Report {
    public:
        // One failure marks the whole report, and the later checks still run and print.
        void check(bool passed, const std::string& text)
        {
            std::printf("%s %s\n", passed ? "ok  " : "FAIL", text.c_str());
            m_passed = m_passed && passed;
        }
        bool finish()
        {
            std::printf("%s\n", m_passed ? "snap geometry: all checks passed" : "snap geometry: FAILED");
            // Flushed so that the text is out before the caller acts on the result.
            std::fflush(stdout);
            return m_passed;
        }

    private:
        bool m_passed = true;
    };

    // Tries each bar setting on each screen. The insets of usable() are measured against the
    // flipped frame, then each zone must lie in the usable area, be matched back to its own screen
    // and cover nothing of another.
    bool zonesStayOnTheirScreen(const QList<SnapScreen>& screens)
    {
        for (const SnapBar& bar : barSettings) {
            for (int i = 0; i < screens.size(); ++i) {
                const SnapScreen& s = screens[i];
                const Rect u = usable(s, mainHeight, bar);
                const Rect A = axRect(s.frame, mainHeight);
                if (!inside(u, A)) {
                    return false;
                }
                const double b = s.hasBar && !bar.autoHide ? bar.height : 0;
                // With the bar at the top of the main screen the inset must be 25 + 44 = 69; at
                // the bottom it must be the larger of 70 and 44.
                if (bar.top) {
                    if (!near(u.minY() - A.minY(), (s.frame.maxY() - s.visible.maxY()) + b)) {
                        return false;
                    }
                } else if (!near(A.maxY() - u.maxY(), std::max(s.visible.minY() - s.frame.minY(), b))) {
                    return false;
                }
                for (SnapZone zone : allSnapZones) {
                    const Rect r = rect(zone, u);
                    if (!inside(r, u) || screenIndex(r, screens) != i) {
                        return false;
                    }
                    for (int j = 0; j < screens.size(); ++j) {
                        if (j != i && overlap(r, axRect(screens[j].frame, mainHeight)) >= 0.01) {
                            return false;
                        }
                    }
                }
                const Rect left = rect(SnapZone::left, u), right = rect(SnapZone::right, u);
                // Compared without tolerance: neighbouring pieces are built from the same split
                // point, and the whole numbers of the arrangements are exact in a double.
                if (left.minX() != u.minX() || left.width() != std::round(u.width() / 2)
                    || right.minX() != left.maxX() || right.maxX() != u.maxX()) {
                    return false;
                }
                // Opposite quarters must meet in one point, and the lower right one must end at
                // the area's corner; that fixes both split lines.
                const Rect tl = rect(SnapZone::topLeft, u), br = rect(SnapZone::bottomRight, u);
                if (br.minX() != tl.maxX() || br.minY() != tl.maxY() || br.maxX() != u.maxX()
                    || br.maxY() != u.maxY()) {
                    return false;
                }
            }
        }
        return true;
    }

    // The rules of a snapper that only ever knew one screen, written out by hand.
    std::optional<SnapZone> singleScreenHit(double x, double y)
    {
        if (x <= 4 || x >= 1436) {
            const bool left = x <= 4;
            if (y >= 780) {
                return left ? SnapZone::topLeft : SnapZone::topRight;
            }
            if (y <= 164) {
                return left ? SnapZone::bottomLeft : SnapZone::bottomRight;
            }
            return left ? SnapZone::left : SnapZone::right;
        }
        if (y >= 896) {
            return x < 120 ? SnapZone::topLeft : x > 1320 ? SnapZone::topRight : SnapZone::full;
        }
        return std::nullopt;
    }

    // Carries on after a mismatch, so the count in the report line is the same passing or failing.
    bool matchesSingleScreen(const QList<SnapScreen>& one, long* positions)
    {
        bool ok = true;
        const SnapScreen& s = one[0];
        const double menuBar = s.frame.maxY() - s.visible.maxY();
        const double dock = s.visible.minY() - s.frame.minY();
        for (const SnapBar& bar : barSettings) {
            const double b = bar.autoHide ? 0 : bar.height;
            const double top = menuBar + (bar.top ? b : 0);
            const double bottom = std::max(dock, bar.top ? 0 : b);
            // The main screen's top is 0 in downward coordinates, so the top inset is also the y.
            const Rect expected(s.visible.minX(), top, s.visible.width(), s.frame.height() - top - bottom);
            ok = ok && usable(s, mainHeight, bar) == expected;
        }
        // The same one-point margin as in screenIndex(): outside it neither function may answer.
        const Rect reach = grown(s.frame, 1);
        long count = 0;
        // The grid runs 3 points past each side, which makes 1447 by 907, or 1312429 positions.
        for (int x = -3; x <= 1443; ++x) {
            for (int y = -3; y <= 903; ++y) {
                ++count;
                const Point p { double(x), double(y) };
                const std::optional<SnapHit> h = hit(p, one, barSize);
                const std::optional<PickerBand> band = pickerBand(p, one);
                if (!reach.contains(p)) {
                    ok = ok && !h && !band;
                    continue;
                }
                const std::optional<SnapZone> want = singleScreenHit(x, y);
                // Both must answer or both stay silent, and with a single screen no edge can be
                // shared.
                ok = ok && h.has_value() == want.has_value() && (!h || (h->zone == *want && !h->shared));
                // 870 is 900 - 30, 432 is 0.3 of 1440, and 1008 is 1440 - 432.
                const bool wantBand = y >= 870 && x > 432 && x < 1008;
                ok = ok && band.has_value() == wantBand && (!band || !band->shared);
            }
        }
        *positions = count;
        return ok;
    }

    // The point counts y upwards; an empty expected value means that nothing snaps.
    struct EdgeCase {
        const char* arrangement;
        const char* test;
        Point point;
        std::optional<SnapHit> expected;
    };

    // A true last value in a hit marks a shared edge, the "rest" of the texts. At (720, 893) the
    // pointer is 7 points below the main screen's top, too far for an outer strip of 4, but the
    // probe at y 901 finds the upper screen and the wider strip applies. At (1439, 100) the small
    // screen starts only at y 180, so the probe finds nothing and the edge is an outer one.
    std::vector<EdgeCase> edgeCases()
    {
        using Z = SnapZone;
        const char* one = "one screen";
        const char* right = "second screen to the right";
        const char* left = "second screen to the left (negative coordinates)";
        const char* above = "second screen above";
        const char* sizes = "different sizes: small on the right, large on the left";
        return {
            { one, "left edge is the left half", { 0, 450 }, SnapHit { 0, Z::left, false } },
            { one, "right edge is the right half", { 1439, 450 }, SnapHit { 0, Z::right, false } },
            { one, "top edge maximises", { 720, 899.5 }, SnapHit { 0, Z::full, false } },
            { one, "top right corner is a quarter", { 1439, 890 }, SnapHit { 0, Z::topRight, false } },
            { one, "bottom left corner is a quarter", { 1, 60 }, SnapHit { 0, Z::bottomLeft, false } },
            { one, "the middle is nothing", { 720, 450 }, std::nullopt },
            { right, "far right edge snaps on the second screen", { 3359, 500 },
                SnapHit { 1, Z::right, false } },
            { right, "top edge of the second screen maximises there", { 2400, 1079 },
                SnapHit { 1, Z::full, false } },
            { right, "top left of the main screen is still a quarter there", { 1, 895 },
                SnapHit { 0, Z::topLeft, false } },
            { right, "bottom right corner of the second screen", { 3359, 50 },
                SnapHit { 1, Z::bottomRight, false } },
            { right, "main side of the shared edge needs a rest", { 1434, 450 },
                SnapHit { 0, Z::right, true } },
            { right, "second screen's side of the shared edge needs a rest", { 1446, 450 },
                SnapHit { 1, Z::left, true } },
            { right,
                "where the taller second screen sticks up past the main one, its left edge is an outer edge",
                { 1441, 1000 }, SnapHit { 1, Z::topLeft, false } },
            { right, "just past the outer strip there, nothing", { 1446, 940 }, std::nullopt },
            { right, "20 points from the shared edge is nothing", { 1420, 450 }, std::nullopt },
            { left, "far left edge snaps on the second screen", { -1919, 400 },
                SnapHit { 1, Z::left, false } },
            { left, "top edge of the second screen maximises there", { -900, 989 },
                SnapHit { 1, Z::full, false } },
            { left, "right edge of the main screen is the right half", { 1439, 450 },
                SnapHit { 0, Z::right, false } },
            { left, "main side of the shared edge needs a rest", { 5, 450 }, SnapHit { 0, Z::left, true } },
            { left, "second screen's side of the shared edge needs a rest", { -5, 450 },
                SnapHit { 1, Z::right, true } },
            { left, "below the main screen, the second screen's right edge is an outer edge", { -1, -50 },
                SnapHit { 1, Z::bottomRight, false } },
            { above, "top edge of the upper screen maximises there", { 700, 1979 },
                SnapHit { 1, Z::full, false } },
            { above, "left edge of the upper screen", { -239, 1400 }, SnapHit { 1, Z::left, false } },
            { above, "right edge of the upper screen", { 1679, 1400 }, SnapHit { 1, Z::right, false } },
            { above, "left edge of the main screen", { 0, 450 }, SnapHit { 0, Z::left, false } },
            { above, "top edge of the main screen is shared, so it needs a rest", { 720, 893 },
                SnapHit { 0, Z::full, true } },
            { above, "bottom of the upper screen does nothing", { 720, 903 }, std::nullopt },
            { sizes, "right edge of the small screen", { 2719, 500 }, SnapHit { 1, Z::right, false } },
            { sizes, "top edge of the small screen maximises there", { 2000, 899 },
                SnapHit { 1, Z::full, false } },
            { sizes, "left edge of the large screen", { -2559, 400 }, SnapHit { 2, Z::left, false } },
            { sizes, "top edge of the large screen maximises there", { -1200, 1139 },
                SnapHit { 2, Z::full, false } },
            { sizes, "top edge of the main screen maximises there", { 720, 899 },
                SnapHit { 0, Z::full, false } },
            { sizes, "main screen's right edge below the small screen is an outer edge", { 1439, 100 },
                SnapHit { 0, Z::bottomRight, false } },
            { sizes, "main screen's right edge beside the small screen needs a rest", { 1435, 500 },
                SnapHit { 0, Z::right, true } },
            { sizes, "main screen's left edge beside the large screen needs a rest", { 4, 500 },
                SnapHit { 0, Z::left, true } },
        };
    }

    struct BandCase {
        const char* text;
        const char* arrangement;
        Point point;
        std::optional<PickerBand> expected;
    };

    // On the second screen, from x 1440 to 3360, the band lies between 2016 and 2784, so 2400 is
    // inside and 1500 is not.
    const BandCase bandCases[] = {
        { "layout picker: top middle of the second screen opens it there, at once",
            "second screen to the right", { 2400, 1070 }, PickerBand { 1, false } },
        { "layout picker: top middle of the main screen opens it there, at once",
            "second screen to the right", { 720, 890 }, PickerBand { 0, false } },
        { "layout picker: under a screen that sits above, it waits for a rest", "second screen above",
            { 720, 890 }, PickerBand { 0, true } },
        { "layout picker: top middle of the upper screen opens it there, at once", "second screen above",
            { 700, 1970 }, PickerBand { 1, false } },
        { "layout picker: not at the side of a screen", "second screen to the right", { 1500, 1070 },
            std::nullopt },
    };

    // Centres a 400 by 300 window in each usable area and expects its screen back. The list must
    // be the three-screen one, because of the fixed index 2 below.
    bool windowsFindTheirScreen(const QList<SnapScreen>& screens)
    {
        const SnapBar bar { barSize, false, false };
        bool ok = true;
        for (int i = 0; i < screens.size(); ++i) {
            const Rect u = usable(screens[i], mainHeight, bar);
            const Rect window(u.midX() - 200, u.midY() - 150, 400, 300);
            ok = ok && screenIndex(window, screens) == i && rect(SnapZone::full, u) == u;
        }
        // This window reaches from x -700 to 200 over two screens; its centre at -250 is on the
        // large one, index 2. The next one is on no screen and falls back to 0.
        ok = ok && screenIndex(Rect(-700, 100, 900, 500), screens) == 2;
        ok = ok && screenIndex(Rect(9000, 9000, 400, 300), screens) == 0;
        return ok;
    }

} // namespace

// Prints a line for each check and returns whether all of them passed. The arrangements are kept
// in a local for the whole run because screensOf() hands out references into it.
bool selfTest()
{
    Report report;
    const QList<Arrangement> all = arrangements();

    for (const Arrangement& a : all) {
        report.check(zonesStayOnTheirScreen(a.screens),
            std::string(a.name) + ": every snap rectangle is inside its own monitor's usable area");
    }

    long positions = 0;
    const bool single = matchesSingleScreen(screensOf(all, "one screen"), &positions);
    report.check(single,
        "one screen: usable area, snap zones and layout picker match the old behaviour at all "
            + std::to_string(positions) + " pointer positions");

    for (const EdgeCase& c : edgeCases()) {
        const std::optional<SnapHit> got = hit(c.point, screensOf(all, c.arrangement), barSize);
        report.check(got == c.expected, std::string(c.arrangement) + ": " + c.test);
    }

    for (const BandCase& c : bandCases) {
        report.check(pickerBand(c.point, screensOf(all, c.arrangement)) == c.expected, c.text);
    }

    report.check(
        windowsFindTheirScreen(screensOf(all, "different sizes: small on the right, large on the left")),
        "a window is matched to the monitor it is on (three monitors)");

    const SnapBar bottomBar { barSize, false, false };
    const Rect leftUsable = usable(
        { Rect(-1920, -90, 1920, 1080), Rect(-1920, -90, 1920, 1055), false }, mainHeight, bottomBar);
    // The top is 900 - 990 + 25 = -65 and the height 1080 - 25 = 1055, which ends at 990. A bar
    // counted here by mistake would end the area at 946.
    report.check(leftUsable.minX() == -1920 && leftUsable.maxX() == 0 && leftUsable.minY() == -65
            && leftUsable.maxY() == 990,
        "the monitor on the left has negative coordinates and no taskbar strip");

    const Rect aboveUsable
        = usable({ Rect(-240, 900, 1920, 1080), Rect(-240, 900, 1920, 1055), false }, mainHeight, bottomBar);
    // 900 - 1980 + 25 gives -1055, and a height of 1055 ends at 0, where the main screen begins.
    report.check(
        aboveUsable.minY() == -1055 && aboveUsable.maxY() == 0, "the monitor above has a negative top");

    return report.finish();
}

} // namespace SnapGeometry

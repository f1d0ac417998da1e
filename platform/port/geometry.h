#pragma once

#include <cmath>

// Geometry of our own, as the shell thinks in two coordinate systems (interface: y up from the
// bottom-left of the first screen; Accessibility: y down from its top-left). Conversion to Qt or a
// window system happens only at a view or backend edge.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h)
        : origin { x, y }
        , size { w, h }
    {
    }
    Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    double midX() const { return (minX() + maxX()) / 2; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    double midY() const { return (minY() + maxY()) / 2; }
    bool isEmpty() const { return !(size.width > 0 && size.height > 0); }

    // Half-open, as the platform's rectangle test: minimum edges inside, maximum edges outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    bool intersects(const Rect& o) const
    {
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Interface rectangle <-> Accessibility rectangle; the same formula both ways. mainHeight is the
// height of the first screen's frame.
inline Rect flipRect(const Rect& r, double mainHeight)
{
    return Rect(r.minX(), mainHeight - r.maxY(), r.width(), r.height());
}

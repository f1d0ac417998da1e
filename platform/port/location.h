#pragma once

#include <functional>
#include <optional>

// A place on Earth in degrees.
struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

// Where this computer is, as far as the system's location service knows.
class Location {
public:
    virtual ~Location() = default;
    // Asks once for the current place, to within about accuracyMetres. done runs once on the main
    // queue: with the place, or with nothing when it cannot be had (no service, refused, no fix).
    virtual void requestOnce(double accuracyMetres, std::function<void(std::optional<Coordinate>)> done) = 0;
};

#pragma once

// The current weather beside the clock.
class Weather {
public:
    static Weather& shared();
    void start();
};

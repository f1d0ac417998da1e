#pragma once

#include "platform/port/platform.h"

// The long-lived instance of a `Type::shared()`, one per installed platform: a test that installs a
// new simulated desktop gets one of its own. The old one is left behind untouched, as its ports may
// be gone. make(platform) builds it from the platform's ports.
template <typename T, typename Make> T& onePerPlatform(Make make)
{
    static Platform* owner = nullptr;
    static T* instance = nullptr;
    if (!instance || owner != &platform()) {
        owner = &platform();
        instance = make(platform());
    }
    return *instance;
}

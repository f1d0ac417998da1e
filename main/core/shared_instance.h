#pragma once

#include "platform/port/platform.h"

#include <QtGlobal>

#include <vector>

// Where `Type::shared()` finds its long-lived instance: the one the application made at start-up
// with the real ports (ShellInstances in main/app), until the application tears it down. Asking
// before it is made or after it has gone is a programming error and ends the program with the
// class's name; no class makes a stand-in of its own.
//
// Tests install one simulated desktop after another. For them ShellInstances::makeOnDemand() has
// the application's own makers build the instance for each installed platform when it is first
// asked for, and again when the platform's ports no longer fit it; the old one is left behind
// untouched, as its ports may be gone, and kept on a list: left behind on purpose, it is no leak for
// the leak checker to report when many tests run in one process.
template <typename T> class SharedInstance {
public:
    using Make = T* (*)(Platform& platform, T* previous);
    using Fits = bool (*)(const T& instance, const Platform& platform);

    static T& get(const char* name)
    {
        if (s_make && hasPlatform()) {
            Platform& p = platform();
            if (!s_instance || s_owner != &p || (s_fits && !s_fits(*s_instance, p))) {
                if (s_instance) {
                    leftBehind().push_back(s_instance);
                }
                s_instance = s_make(p, s_instance);
                s_owner = &p;
            }
        }
        if (!s_instance) {
            qFatal("%s::shared() was asked for before the application made it", name);
        }
        return *s_instance;
    }

    // The application's instance, or null when it has gone.
    static void set(T* instance, const Platform* owner)
    {
        s_instance = instance;
        s_owner = owner;
    }

    static void makeOnDemand(Make make, Fits fits)
    {
        s_make = make;
        s_fits = fits;
    }

private:
    static inline T* s_instance = nullptr;
    static inline const Platform* s_owner = nullptr;
    static inline Make s_make = nullptr;
    static inline Fits s_fits = nullptr;
    // Never destroyed, so that it still holds them when the leak checker looks, after exit.
    static std::vector<T*>& leftBehind()
    {
        static auto* list = new std::vector<T*>;
        return *list;
    }
};

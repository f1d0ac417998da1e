#pragma once

#include <cstdlib>
#include <memory>

// An xcb reply or event, freed with free() when it goes out of scope: every way out of a function
// frees it, not only the ones someone remembered.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Takes ownership of what xcb handed over (null stays null).
template <typename T> XcbReply<T> owned(T* reply)
{
    return XcbReply<T>(reply);
}

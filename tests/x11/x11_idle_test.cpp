#include "platform/x11/x11_platform.h"
#include "x11_support.h"

#include <gtest/gtest.h>

// The idle time updates wait for is the server's: it grows while nobody types or moves the pointer
// and starts again at the next input.
TEST(X11Idle, GrowsWithoutInputAndRestartsWithIt)
{
    SKIP_WITHOUT_RIG();
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    xdotool({ "mousemove", "200", "200" });
    settle(50);
    const std::optional<double> first = backend->idleSeconds();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(waitUntil([&] { return backend->idleSeconds().value_or(0) > *first + 0.5; }));
    const double before = *backend->idleSeconds();
    xdotool({ "mousemove", "300", "300" });
    ASSERT_TRUE(waitUntil([&] { return backend->idleSeconds().value_or(before) < before; }));
}

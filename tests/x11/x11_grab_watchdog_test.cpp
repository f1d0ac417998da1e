#include "platform/x11/x11_grab_watchdog.h"
#include "x11_support.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// A window of the test's own connection, as the tap's grab window is of the shell's.
class X11GrabWatchdogTest : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        window = xcb_generate_id(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
    }
    void TearDown() override
    {
        if (c) {
            xcb_destroy_window(c, window);
            xcb_disconnect(c);
        }
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_NONE;
};

} // namespace

// An idle shell does not wake for the watchdog: its thread wakes to ask the main thread to answer
// only while a grab is held, and sleeps from the end of the grab until the next one.
TEST_F(X11GrabWatchdogTest, WakesOnlyWhileAGrabIsHeld)
{
    X11GrabWatchdog dog(window);
    settle(800);
    EXPECT_EQ(dog.wakes(), 0) << "no grab was ever taken";

    dog.arm();
    ASSERT_TRUE(waitUntil([&] { return dog.wakes() >= 3; }));
    EXPECT_FALSE(dog.fired()) << "the main thread answered";

    dog.disarm();
    // The wait already begun when the grab went still ends once.
    settle(400);
    const int after = dog.wakes();
    settle(800);
    EXPECT_EQ(dog.wakes(), after) << "the grab was given back";

    dog.arm();
    EXPECT_TRUE(waitUntil([&] { return dog.wakes() > after + 1; })) << "a new grab is watched again";
    dog.disarm();
}

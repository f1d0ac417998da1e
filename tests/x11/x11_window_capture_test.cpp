#include "x11_support.h"

#include "platform/port/window_capture.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_platform.h"

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

// Windows closed while the switcher or a preview reads their picture: a long session closes
// thousands, and the picture of each closed one is forgotten, not kept for the rest of the session.
TEST(X11WindowCapture, AWindowClosedWhileItIsReadLeavesNoPictureBehind)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    WindowCapture& capture = backend->windowCapture();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    QList<quint32> kept;
    int read = 0;
    // Closed a little later each time: some while the picture is still being made.
    for (int i = 0; i < 24; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        const quint32 white = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1200, 900, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &white);
        const char title[] = "closing";
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
        xcb_map_window(c, w);
        xcb_flush(c);
        ASSERT_TRUE(waitUntil([&] { return backend->desktop().window(w).has_value(); })) << i;
        bool done = false;
        capture.capture(w, QSize(64, 48), [&](const QImage& img) {
            done = true;
            read += img.isNull() ? 0 : 1;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * (i % 12)));
        xcb_destroy_window(c, w);
        xcb_flush(c);
        EXPECT_TRUE(waitUntil([&] { return done && !backend->desktop().window(w).has_value(); })) << i;
        settle(50);
        if (!capture.lastImage(w).isNull()) {
            kept << w;
        }
    }
    xcb_disconnect(c);
    EXPECT_GT(read, 0) << "some windows were read before they closed";
    EXPECT_TRUE(kept.isEmpty()) << kept.size() << " closed windows keep their picture";
}

// Whether a compositor runs, on the test desktop: openbox alone composites nothing, and a program
// that takes the compositor's selection (as a compositor does when it starts) is seen to start and,
// when it ends, to stop.
#include "x11_support.h"

#include "platform/port/compositing.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_reply.h"

#include <xcb/xcb.h>

namespace {

// The selection _NET_WM_CM_S0 held by a window of a connection of its own, as a compositor holds it.
class FakeCompositor {
public:
    FakeCompositor()
    {
        m_c = xcb_connect(rig().display().c_str(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const char name[] = "_NET_WM_CM_S0";
        const auto atom
            = owned(xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr));
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, window, atom ? atom->atom : 0, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    ~FakeCompositor() { end(); }
    // Ends as a compositor's process ends: its connection closes.
    void end()
    {
        if (m_c) {
            xcb_disconnect(m_c);
            m_c = nullptr;
        }
    }

private:
    xcb_connection_t* m_c = nullptr;
};

} // namespace

TEST(X11Compositing, ACompositorStartingAndEndingIsSeenAndTold)
{
    SKIP_WITHOUT_RIG();
    std::unique_ptr<X11Backend> backend = openBackend();
    ASSERT_TRUE(backend);
    Compositing& compositing = backend->compositing();
    EXPECT_FALSE(compositing.running()) << "openbox alone composites nothing";
    int told = 0;
    const ObserverId id = compositing.observeChanges([&] { ++told; });

    auto compositor = std::make_unique<FakeCompositor>();
    EXPECT_TRUE(waitUntil([&] { return compositing.running(); }));
    EXPECT_EQ(told, 1);
    // Another backend started now reads it as running at once.
    EXPECT_TRUE(openBackend()->compositing().running());

    compositor->end();
    EXPECT_TRUE(waitUntil([&] { return !compositing.running(); }));
    EXPECT_EQ(told, 2);

    compositing.removeObserver(id);
    compositor = std::make_unique<FakeCompositor>();
    EXPECT_TRUE(waitUntil([&] { return compositing.running(); }));
    EXPECT_EQ(told, 2) << "a removed observer is not told";
}

#pragma once

#include "x11_support.h"

#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"

#include <gtest/gtest.h>

#include <memory>

// The simulated desktop with the X11 backend installed over it: windows, keys and the pointer are
// the test desktop's; settings and the clock stay the simulated desktop's. A fixture deriving from
// it calls its SetUp first and returns when that skipped or failed.
struct X11DesktopTest : ::testing::Test {
    SimDesktop sim;
    std::unique_ptr<X11Backend> backend;

    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        SKIP_UNLESS_XCB();
        sim.install();
        backend = openBackend();
        ASSERT_TRUE(backend);
        backend->install(sim.platform());
    }

    bool ready() const { return !IsSkipped() && !HasFailure(); }
};

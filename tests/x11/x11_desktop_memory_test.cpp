#include "x11_support.h"

#include "platform/port/workspace.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_platform.h"

#include <csignal>

// A long session sees programs of many classes come and go: the backend forgets each class and
// process once its windows have gone, instead of growing without end.
TEST(X11DesktopMemory, ClassesAndProcessesThatHaveGoneAreForgotten)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    ASSERT_TRUE(waitUntil([&] { return true; }));
    const qsizetype before = backend->desktop().rememberedKeys();
    QList<pid_t> started;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = 0;
        const std::string cls = "Forgotten" + std::to_string(i);
        ASSERT_NE(startWindow({ "xterm", "-class", cls }, &pid), 0u);
        started << pid;
    }
    ASSERT_TRUE(waitUntil([&] {
        backend->workspace().runningApplications();
        return backend->desktop().rememberedKeys() >= before + 3;
    }));
    for (pid_t pid : started) {
        ::kill(pid, SIGTERM);
    }
    EXPECT_TRUE(waitUntil([&] {
        backend->workspace().runningApplications();
        return backend->desktop().rememberedKeys() <= before;
    })) << backend->desktop().rememberedKeys()
        << " remembered, " << before << " before";
}

#include "x11_support.h"

#include "platform/port/accessibility.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"
#include "platform/x11/x11_platform.h"


#include <sys/wait.h>

// The X server goes away under a backend: what it had is gone, and every call says so.
TEST(X11LostServer, everythingEndsAndCallsFailCleanly)
{
    SKIP_WITHOUT_RIG();
    X11Rig::Desktop other;
    std::string why;
    ASSERT_TRUE(other.start({}, &why)) << why;
    auto backend = X11Backend::open(QByteArray::fromStdString(other.display()));
    ASSERT_TRUE(backend);
    other.startClient({ "xterm" });
    ASSERT_TRUE(waitUntil([&] { return !backend->workspace().runningApplications().isEmpty(); }));
    QList<qint32> ended;
    backend->workspace().observe(WorkspaceEvent::DidTerminateApplication,
        [&](const AppRef& app) { ended << app->processIdentifier(); });
    const qint32 pid = backend->workspace().runningApplications().first()->processIdentifier();
    const AxElement app = backend->accessibility().applicationElement(pid);

    other.stop();
    EXPECT_TRUE(waitUntil([&] { return !backend->accessibility().isProcessTrusted(); }));
    EXPECT_TRUE(waitUntil([&] { return ended.contains(pid); }));
    EXPECT_TRUE(backend->workspace().runningApplications().isEmpty());
    EXPECT_TRUE(backend->screens().screens().isEmpty());
    AxValue v;
    EXPECT_EQ(backend->accessibility().copyAttribute(app, QStringLiteral("AXWindows"), &v),
        AxError::CannotComplete);
}

#include "x11_support.h"

#include "main/start/power_menu.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/xdg_utility_apps.h"

#include <QAction>
#include <QMenu>

#include <csignal>

TEST(X11PowerMenu, terminalOpensTheDesktopsTerminal)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    // This machine's own entries: xterm is its terminal.
    XdgUtilityApps utilities({ QStringLiteral("/usr/share/applications") });
    if (!utilities.counterpart(UtilityApp::terminal)) {
        GTEST_SKIP() << "no terminal is installed";
    }
    SimDesktop settings; // the menu reads its switches from the simulated defaults
    settings.install();
    PowerMenu menu(nullptr, &utilities, &backend->appCatalogue());
    std::unique_ptr<QMenu> shown(menu.make());
    QAction* terminal = nullptr;
    for (QAction* a : shown->actions()) {
        if (a->text() == QStringLiteral("Terminal")) {
            terminal = a;
        }
    }
    ASSERT_TRUE(terminal);

    const QList<quint32> before = clientList();
    terminal->trigger();
    quint32 opened = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (quint32 w : clientList()) {
                if (!before.contains(w)) {
                    opened = w;
                }
            }
            return opened != 0;
        },
        15000));
    EXPECT_TRUE(xprop(opened, QStringLiteral("WM_CLASS")).contains(QStringLiteral("XTerm")))
        << xprop(opened, QStringLiteral("WM_CLASS")).toStdString();
    const pid_t pid = xprop(opened, QStringLiteral("_NET_WM_PID")).toInt();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !clientList().contains(opened); }));
}

/*
 * Exercises the power menu against a real X server: once built directly, to see its Terminal row
 * start an actual xterm, and once through a right click on a StartButton whose session power waits
 * on a logind that never replies. Both tests install a SimDesktop before they make the menu or the
 * button, as its settings are read from there. In the second, the fake logind and the session
 * power meet on a private bus, each under its own connection name, and both names are dropped
 * before the daemon stops.
 */
#include "x11_support.h"

#include "linux/steered_bus.h"
#include "main/start/power_menu.h"
#include "main/start/start_button.h"
#include "platform/linux/linux_session_power.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/xdg_utility_apps.h"

#include "ui_watchdog.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <csignal>

TEST(X11PowerMenu, TerminalOpensTheDesktopsTerminal)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    // This machine's own entries: xterm is its terminal.
    XdgUtilityApps utilities({ QStringLiteral("/usr/share/applications") });
    // Having no terminal is a matter of the machine, so it skips the test instead of failing it.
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

    // Taken before the trigger: the new window is known only by its absence from this list.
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
    // A missing or unreadable property converts to 0, and kill with pid 0 would signal the test's
    // own process group, so the check has to come before the kill.
    const pid_t pid = xprop(opened, QStringLiteral("_NET_WM_PID")).toInt();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !clientList().contains(opened); }));
}

TEST(X11PowerMenu, ARightClickOnStartOpensTheMenuAtOnceWhileLogindIsSilent)
{
    SKIP_WITHOUT_RIG();
    SKIP_UNLESS_XCB();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    // A system bus of the test's own, whose logind takes every question and never answers.
    QProcess daemon;
    const QString address = QString::fromUtf8(startPrivateBus(daemon));
    ASSERT_FALSE(address.isEmpty());
    SteeredService logind([](const QDBusMessage&) { return SteeredService::Reply {}; });
    logind.setAnswering(Answering::never);
    {
        // Only the handle ends with this scope. The named connection keeps serving until
        // disconnectFromBus drops it.
        QDBusConnection service = QDBusConnection::connectToBus(address, "silent-logind");
        ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", &logind));
    }
    SimDesktop settings;
    settings.install();
    {
        LinuxSessionPower power(
            QDBusConnection(QString()), QDBusConnection::connectToBus(address, "shell-system"), "c7");
        settings.platform().sessionPower = &power;
        StartButton button;
        button.resize(40, 40);
        button.show();
        ASSERT_TRUE(pointAt(&button));

        // Made after the pointer is in place, so the set-up is not under its watch.
        UiWatchdog dog;
        {
            UiWatchdog::Allow allow(dog); // the click's own tool
            xdotool({ "click", "3" });
        }
        // The menu is on the screen while logind has yet to answer, its questions' rows disabled.
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* m = qobject_cast<QMenu*>(w);
                if (m && m->isVisible()) {
                    menu = m;
                }
            }
            return menu != nullptr;
        }));
        {
            UiWatchdog::Allow allow(dog); // asking X, as a peer would
            EXPECT_FALSE(xprop(quint32(menu->winId()), "WM_CLASS").isEmpty()) << "on the X server";
        }
        // Shows that the question did reach logind: the rows read next are off while an answer is
        // pending, not because nothing was asked.
        ASSERT_TRUE(waitUntil([&] { return logind.calls().contains("CanReboot()"); }))
            << "asked, and not answered";
        QStringList rows;
        for (QAction* a : menu->actions()) {
            // A separator empties the list, so only the menu's last group is left: A, separator,
            // B, C gives B and C.
            if (a->isSeparator()) {
                rows.clear();
            } else {
                rows << a->text() + (a->isEnabled() ? "" : " (off)");
            }
        }
        EXPECT_TRUE(rows.contains("Restart… (off)")) << rows.join(", ").toStdString();
        EXPECT_TRUE(rows.contains("Sleep (off)")) << rows.join(", ").toStdString();
        menu->close();
        button.close();
    }
    // The session power and the button ended with the scope above, so nothing still uses these
    // connections when they close.
    QDBusConnection::disconnectFromBus("shell-system");
    QDBusConnection::disconnectFromBus("silent-logind");
    stopPrivateBus(daemon, address);
}

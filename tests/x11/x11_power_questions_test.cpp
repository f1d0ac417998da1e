// The built program's power menu on the test desktop, driven as a user does: a right click on Start,
// the keys to an entry, and the answer to its question. The power commands reach a logind of the
// test's own on a private system bus, and loginctl on the program's PATH is a fake: nothing reaches
// this machine.
#include "x11_support.h"

#include "linux/steered_bus.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>

namespace {

const QString questionsSession = QStringLiteral("/org/freedesktop/login1/session/c7");

class X11PowerQuestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_RIG();
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        address = QString::fromUtf8(startPrivateBus(daemon));
        ASSERT_FALSE(address.isEmpty()) << "the private bus did not start";
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, busName);
            ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
            ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind));
            ASSERT_TRUE(bus.registerVirtualObject(questionsSession, &session));
        }
        // A loginctl that notes its arguments, for the lock the menu offers beside logind's commands.
        const QString loginctl = bin.filePath(QStringLiteral("loginctl"));
        QFile f(loginctl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(bin.filePath(QStringLiteral("calls"))) + "'\n");
        f.close();
        QFile::setPermissions(loginctl, QFile::permissions(loginctl) | QFile::ExeOwner);

        // A copy of its own: a normal start quits every other copy of the same file.
        const QString program = config.filePath(QStringLiteral("malvory-copy"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
        const std::string bus = address.toStdString();
        shell = rig().startClient({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
            "XDG_CONFIG_HOME=" + config.path().toStdString(), "DBUS_SYSTEM_BUS_ADDRESS=" + bus,
            "DBUS_SESSION_BUS_ADDRESS=" + bus, "XDG_SESSION_ID=c7",
            "PATH=" + bin.path().toStdString() + ":" + qEnvironmentVariable("PATH").toStdString(),
            program.toStdString() });
        ASSERT_GT(shell, 0);
        ASSERT_TRUE(waitUntil(
            [&] {
                for (quint32 w : windowsOfPid(shell)) {
                    if (xprop(w, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                        == QLatin1String("_NET_WM_WINDOW_TYPE_DOCK")) {
                        dock = w;
                        return true;
                    }
                }
                return false;
            },
            30000))
            << "the program's bar did not appear as a dock";
        // What the menu offers is asked as the program starts; its power rows are all there once
        // every answer has come.
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList calls = logind.calls();
                return calls.contains(QStringLiteral("CanPowerOff()"))
                    && calls.contains(QStringLiteral("GetSession(c7)"));
            },
            15000))
            << logind.calls().join(' ').toStdString();
    }

    void TearDown() override
    {
        if (shell > 0) {
            rig().endClient(shell, 10000);
        }
        QDBusConnection::disconnectFromBus(busName);
        stopPrivateBus(daemon, address);
    }

    // Whether the program has ended, left for endClient to reap.
    bool ended() const
    {
        siginfo_t info {};
        return ::waitid(P_PID, id_t(shell), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == shell;
    }

    // The program's windows that X shows, managed or not (a menu is not).
    QList<quint32> shownWindows() const
    {
        QList<quint32> out;
        const QString found = QString::fromStdString(
            rig().run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(shell) }));
        for (const QString& line : found.split(u'\n', Qt::SkipEmptyParts)) {
            out << line.trimmed().toUInt();
        }
        return out;
    }
    // The menu showing: a window of the program's that X shows and the window manager does not
    // manage.
    bool menuShown() const
    {
        const QList<quint32> managed = clientList();
        for (quint32 w : shownWindows()) {
            if (!managed.contains(w)) {
                return true;
            }
        }
        return false;
    }
    // The program's question: a window it has the window manager manage, other than its bar.
    quint32 question() const
    {
        for (quint32 w : windowsOfPid(shell)) {
            if (w != dock) {
                return w;
            }
        }
        return 0;
    }

    // Opens the menu with a right click on Start and chooses the entry `up` rows from its end. On a
    // loaded machine the click can come before the program takes it, right after its question
    // closed, as a user's could: it is repeated, from off the button, until the menu shows.
    void choose(int up)
    {
        ASSERT_FALSE(menuShown());
        const QRect bar = clientOf(dock);
        const QString x = QString::number(bar.x() + 20);
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            xdotool({ "mousemove", x, QString::number(bar.y() - 100) });
            xdotool({ "mousemove", x, QString::number(bar.center().y()) });
            xdotool({ "click", "3" });
            shown = waitUntil([&] { return menuShown(); }, 3000);
        }
        ASSERT_TRUE(shown) << "no menu";
        // The keys go in one burst, so that none is lost while a later one is taken: the menu takes
        // the keyboard a little after it shows, and until then they are all lost and repeated.
        QStringList keys { "key" };
        for (int i = 0; i < up; ++i) {
            keys << "Up";
        }
        keys << "Return";
        bool closed = false;
        for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
            xdotool(keys);
            closed = waitUntil([&] { return !menuShown(); }, 3000);
        }
        ASSERT_TRUE(closed) << "the menu did not close";
    }

    // The question, once it is in front and has the keyboard.
    quint32 questionInFront()
    {
        quint32 box = 0;
        if (!waitUntil([&] { return (box = question()) != 0 || ended(); }) || ended() || !bringToFront(box)) {
            return 0;
        }
        const bool focused = waitUntil([&] {
            return QString::fromStdString(rig().run({ "xdotool", "getwindowfocus" })).trimmed().toUInt()
                == box;
        });
        return focused ? box : 0;
    }

    // Answers the question with keys in one burst, repeated while it stays (keys it was not yet
    // taking); whether it closed.
    bool answer(const QStringList& keys)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            xdotool(QStringList { "key" } + keys);
            if (waitUntil([&] { return question() == 0 || ended(); }, 3000)) {
                return true;
            }
        }
        return false;
    }

    // The logind calls that do something, as "Member(arguments)", sorted: the manager's and the
    // session's come apart.
    QStringList commands() const
    {
        QStringList out;
        for (const QString& call : logind.calls() + session.calls()) {
            if (!call.startsWith(QLatin1String("Can")) && !call.startsWith(QLatin1String("GetSession"))) {
                out << call;
            }
        }
        out.sort();
        return out;
    }

    QProcess daemon;
    QString address;
    const QString busName = QStringLiteral("x11-power-questions-logind");
    // Every power command offered; the session's path for "c7".
    SteeredService logind { [](const QDBusMessage& m) -> SteeredService::Reply {
        if (m.member().startsWith(QLatin1String("Can"))) {
            return { { QStringLiteral("yes") } };
        }
        if (m.member() == QLatin1String("GetSession")) {
            return { { QVariant::fromValue(QDBusObjectPath(questionsSession)) } };
        }
        return {};
    } };
    SteeredService session { [](const QDBusMessage&) { return SteeredService::Reply {}; } };
    QTemporaryDir bin;
    QTemporaryDir config;
    pid_t shell = 0;
    quint32 dock = 0;
};

// Every question of the menu, answered "Cancel" and then confirmed: the program goes on after each
// (its menu opens again), the command goes to logind only when confirmed, and confirming Quit ends
// the program normally.
TEST_F(X11PowerQuestions, EveryQuestionCancelledOrConfirmedLeavesTheProgramWhole)
{
    if (IsSkipped() || HasFailure()) {
        return;
    }
    // Rows from the menu's end: Shut Down…, Restart…, Log Out…, Sleep, Lock Screen, then Quit Malvory.
    struct Step {
        const char* entry;
        int up;
        bool asks;
        bool confirm;
        const char* command; // what logind is then asked to do; none for a cancel or for Quit
    };
    const Step steps[] = {
        { "Quit Malvory", 6, true, false, nullptr },
        { "Log Out…", 3, true, false, nullptr },
        { "Restart…", 2, true, false, nullptr },
        { "Shut Down…", 1, true, false, nullptr },
        { "Sleep", 4, false, true, "Suspend(true)" },
        { "Log Out…", 3, true, true, "Terminate()" },
        { "Restart…", 2, true, true, "Reboot(true)" },
        { "Shut Down…", 1, true, true, "PowerOff(true)" },
    };
    QStringList expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.entry) + (s.confirm ? ", confirmed" : ", cancelled"));
        choose(s.up);
        if (HasFatalFailure()) {
            return;
        }
        if (s.asks) {
            ASSERT_NE(questionInFront(), 0u) << "no question";
            ASSERT_FALSE(ended()) << "the program ended as its question opened";
            // Escape is Cancel; the confirming button is the other one (the power questions make
            // Cancel the default).
            EXPECT_TRUE(answer(s.confirm ? QStringList { "Tab", "space" } : QStringList { "Escape" }))
                << "the question stayed";
        }
        if (s.command) {
            expected << QString::fromLatin1(s.command);
            expected.sort();
            EXPECT_TRUE(waitUntil([&] { return commands() == expected || ended(); }));
        } else {
            settle(500);
        }
        ASSERT_FALSE(ended()) << "the program ended";
        EXPECT_EQ(commands(), expected);
        EXPECT_TRUE(clientList().contains(dock));
    }
    EXPECT_TRUE(QFile(bin.filePath(QStringLiteral("calls"))).size() <= 0) << "nothing locked";

    // Quit, confirmed with its default button: the program ends, and ends well.
    choose(6);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(questionInFront(), 0u) << "no question";
    EXPECT_TRUE(answer({ "Return" }));
    ASSERT_TRUE(waitUntil([&] { return ended(); }, 20000)) << "the program did not end";
    EXPECT_EQ(rig().endClient(shell, 1000), 0);
    shell = 0;
    EXPECT_EQ(commands(), expected) << "quitting asks nothing of logind";
}

} // namespace

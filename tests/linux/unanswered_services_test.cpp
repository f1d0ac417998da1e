#include "linux_fixture.h"
#include "main/bar/tray/awake.h"
#include "main/core/notification_center.h"
#include "main/start/power_menu.h"
#include "platform/linux/linux_dbus_ports.h"
#include "platform/linux/linux_file_actions.h"
#include "platform/linux/linux_session_power.h"
#include "platform/sim/sim_desktop.h"
#include "steered_bus.h"
#include "ui_watchdog.h"

#include <QAction>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString fileManager1 = QStringLiteral("org.freedesktop.FileManager1");

// The desktop's opener, first on PATH: it notes what it was asked to open, a line each, instead
// of opening it.
class FolderOpener {
public:
    FolderOpener()
    {
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_savedPath);
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.out\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    ~FolderOpener() { qputenv("PATH", m_savedPath); }

    QStringList opened() const
    {
        QFile out(m_dir.filePath(QStringLiteral("xdg-open.out")));
        if (!out.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLocal8Bit(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // A file in a folder of the test's own, which the shell is asked to show.
    QString fileToShow() const { return m_dir.filePath(QStringLiteral("some/file.txt")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath = qgetenv("PATH");
};

// The power entries of a menu: the titles after the last separator, "(off)" after a disabled one.
QString powerRows(QMenu& menu)
{
    QStringList titles;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            titles.clear();
        } else {
            titles << a->text() + (a->isEnabled() ? "" : " (off)");
        }
    }
    return titles.join(", ");
}

class UnansweredServices : public SimOnBusesTest<TwoBusTest> {
protected:
    void setUpOnBuses() override
    {
        networkManager = serve(systemAddress, nm, "/org/freedesktop/NetworkManager",
            [](const QDBusMessage&) -> SteeredService::Reply {
                return { { QVariantMap { { "State", uint(70) },
                    { "PrimaryConnectionType", "802-11-wireless" }, { "WirelessEnabled", true },
                    { "WirelessHardwareEnabled", true } } } };
            });
        logind = serve(systemAddress, login1, "/org/freedesktop/login1",
            [](const QDBusMessage& m) -> SteeredService::Reply {
                if (m.member() == "GetSession") {
                    return { { QVariant::fromValue(QDBusObjectPath("/org/freedesktop/login1/session/c7")) } };
                }
                if (m.member().startsWith("Can")) {
                    return { { QStringLiteral("yes") } };
                }
                return { {}, QStringLiteral("org.freedesktop.login1.Refused") };
            });
        screensaver = serve(sessionAddress, saver, "/org/freedesktop/ScreenSaver",
            [](const QDBusMessage& m) -> SteeredService::Reply {
                if (m.member() == "Inhibit") {
                    return { { QVariant::fromValue(uint(7)) } };
                }
                return {};
            });
        files = serve(sessionAddress, fileManager1, "/org/freedesktop/FileManager1",
            [](const QDBusMessage&) -> SteeredService::Reply { return {}; });
        sessionBus = session("shell-session");
        systemBus = system("shell-system");
    }
    void answerAll(Answering a)
    {
        for (SteeredService* s : { networkManager, logind, screensaver, files }) {
            s->setAnswering(a);
        }
    }

    FolderOpener opener;
    SteeredService* networkManager = nullptr;
    SteeredService* logind = nullptr;
    SteeredService* screensaver = nullptr;
    SteeredService* files = nullptr;
    QDBusConnection sessionBus { QString() };
    QDBusConnection systemBus { QString() };
};

// The shell's side: the ports as the tray, the Start button's menu, "always on" and "Show in the
// file manager" use them, and what each shows the user.
struct Shell {
    Shell(QDBusConnection session, QDBusConnection system, FolderOpener& opener, SteeredService& files)
        : network(root.path(), system)
        , power(session, system, "c7")
        , inhibitor(session, system)
        , fileActions(session)
        , m_opener(opener)
        , m_files(files)
    {
    }

    // What the user does: opens the Start button's menu, switches "always on" on, reveals a file;
    // the tray asks the network on its own.
    void ask()
    {
        network.refresh();
        shownMenu.reset(menu.make());
        inhibitor.release();
        inhibitor.inhibit("film");
        m_openedBefore = m_opener.opened().size();
        m_askedBefore = m_files.calls().size();
        EXPECT_TRUE(fileActions.reveal(m_opener.fileToShow())) << "the request is on its way";
    }

    QString networkShown() const
    {
        const auto path = network.managerPath();
        const auto wifi = const_cast<LinuxNetwork&>(network).wifiEnabled();
        if (!path && !wifi) {
            return "unavailable";
        }
        return QString("%1, %2, Wi-Fi %3")
            .arg(path && path->online ? "online" : "offline", path && path->onWifi ? "on Wi-Fi" : "wired",
                wifi ? (*wifi ? "on" : "off") : "unavailable");
    }
    QString menuShown() const { return powerRows(*shownMenu); }
    QString inhibitorShown() const { return inhibitor.held() ? "held" : "not held"; }
    QString revealShown() const
    {
        const QStringList opened = m_opener.opened();
        if (opened.size() > m_openedBefore) {
            return "folder " + opened.last();
        }
        return m_files.calls().size() > m_askedBefore ? "file manager asked" : "nothing";
    }
    QStringList shown() const { return { networkShown(), menuShown(), inhibitorShown(), revealShown() }; }

    QTemporaryDir root;
    LinuxNetwork network;
    LinuxSessionPower power;
    PowerMenu menu { &power, nullptr, nullptr };
    std::unique_ptr<QMenu> shownMenu;
    LinuxIdleInhibitor inhibitor;
    LinuxFileActions fileActions;

private:
    FolderOpener& m_opener;
    SteeredService& m_files;
    qsizetype m_openedBefore = 0;
    qsizetype m_askedBefore = 0;
};

const QStringList normal { "online, on Wi-Fi, Wi-Fi on", "Lock Screen, Sleep, Log Out…, Restart…, Shut Down…",
    "held", "file manager asked" };
const QString unavailableMenu = "Lock Screen, Sleep (off), Log Out… (off), Restart… (off), Shut Down… (off)";

// Lets the UI thread run for ms, as the user's session goes on.
void runFor(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace

TEST_F(UnansweredServices, TheShellStaysResponsiveShowsUnavailableAndRecovers)
{
    struct Row {
        Answering answering;
        // What the user sees meanwhile: the network, the menu's power rows, "always on", revealing.
        QStringList meanwhile;
    };
    const Row rows[] = {
        { Answering::now, normal },
        { Answering::late, { "unavailable", unavailableMenu, "not held", "file manager asked" } },
        // The file manager's silence opens the folder instead, once the question has timed out.
        { Answering::never,
            { "unavailable", unavailableMenu, "not held",
                "folder " + QFileInfo(opener.fileToShow()).path() } },
        { Answering::garbage, { "unavailable", unavailableMenu, "not held", "file manager asked" } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(nameOf(r.answering));
        answerAll(r.answering);
        UiWatchdog dog;
        Shell shell(sessionBus, systemBus, opener, *files);
        shell.ask();
        switch (r.answering) {
        case Answering::now:
            break;
        case Answering::late:
        case Answering::garbage:
            // Every service has had the question (and the late ones hold their answer) for a while.
            ASSERT_TRUE(waitFor([&] {
                return !networkManager->calls().isEmpty() && !screensaver->calls().isEmpty()
                    && !files->calls().isEmpty() && logind->calls().size() >= 4;
            }));
            runFor(300);
            break;
        case Answering::never:
            // Past the questions' time-outs.
            runFor(2600);
            break;
        }
        EXPECT_TRUE(waitFor([&] { return shell.shown() == r.meanwhile; }, 5000))
            << shell.shown().join(" | ").toStdString();

        // The services answer again: what the user sees comes back, without a restart.
        answerAll(Answering::now);
        if (r.answering == Answering::late) {
            for (SteeredService* s : { networkManager, logind, screensaver, files }) {
                s->letGo();
            }
        } else {
            shell.ask();
        }
        EXPECT_TRUE(waitFor([&] { return shell.shown() == normal; }, 5000))
            << shell.shown().join(" | ").toStdString();
    }
}

TEST_F(UnansweredServices, AlwaysOnTurnsOffAgainWhenNoServiceGrantsIt)
{
    screensaver->setAnswering(Answering::never);
    logind->setAnswering(Answering::garbage);
    LinuxIdleInhibitor inhibitor(sessionBus, systemBus);
    sim.platform().idleInhibitor = &inhibitor;
    int changes = 0;
    const ObserverId id = NotificationCenter::shared().observe(Awake::changed, [&] { ++changes; });
    UiWatchdog dog;

    // The switch answers the click at once; the screensaver's silence, then logind's nonsense, turn
    // it off again once the question has timed out.
    Awake::toggle();
    EXPECT_TRUE(Awake::isOn());
    EXPECT_TRUE(waitFor([&] { return !Awake::isOn(); }, 10000));
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(inhibitor.held());
    EXPECT_EQ(logind->calls().size(), 1) << logind->calls().join(' ').toStdString();

    // The screensaver answers again: the next click holds it.
    screensaver->setAnswering(Answering::now);
    Awake::toggle();
    EXPECT_TRUE(waitFor([&] { return inhibitor.held(); }));
    EXPECT_TRUE(Awake::isOn());
    Awake::toggle();
    EXPECT_FALSE(Awake::isOn());
    NotificationCenter::shared().removeObserver(id);
}

#include "linux_fixture.h"
#include "main/core/settings.h"
#include "main/start/power_menu.h"
#include "platform/linux/linux_session_power.h"
#include "platform/sim/sim_desktop.h"
#include "private_bus.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString sessionObject = QStringLiteral("/org/freedesktop/login1/session/c7");

// A private bus standing for both the system bus (logind) and the session bus (the screensaver), a
// simulated desktop for the settings, and the power menu over the Linux power commands.
class PowerOnBuses : public SimOnBusesTest<FakeServicesTest> {
protected:
    void setUpOnBuses() override
    {
        ASSERT_TRUE(bin.isValid());
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
    }
    void TearDown() override
    {
        if (!oldPath.isNull()) {
            qputenv("PATH", oldPath);
        }
        FakeServicesTest::TearDown();
    }

    // logind answering its Can* questions from answers (absent: "yes"), and its session c7.
    FakeService* serveLogind(QHash<QString, QString> answers = {})
    {
        session = serve("org.freedesktop.login1", sessionObject,
            [](const QDBusMessage&) -> QList<QVariant> { return {}; });
        return serve("org.freedesktop.login1", "/org/freedesktop/login1",
            [answers](const QDBusMessage& m) -> QList<QVariant> {
                if (m.member().startsWith("Can")) {
                    return { answers.value(m.member(), "yes") };
                }
                if (m.member() == "GetSession") {
                    return { QVariant::fromValue(QDBusObjectPath(sessionObject)) };
                }
                return {};
            });
    }

    // A loginctl that notes its arguments.
    void installLoginctl()
    {
        const QString path = bin.path() + "/loginctl";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(bin.path()) + "/calls'\n");
        f.close();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    QStringList loginctlCalls() const
    {
        QFile f(bin.path() + "/calls");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    // The power entries of a menu: the titles after the last separator, "(off)" after a disabled one.
    static QStringList powerTitles(QMenu& menu)
    {
        QStringList titles;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator()) {
                titles.clear();
            } else {
                titles << a->text() + (a->isEnabled() ? "" : " (off)");
            }
        }
        return titles;
    }
    // The menu's power entries once the answers it waits for have come.
    static QStringList settledTitles(QMenu& menu, const QStringList& expected)
    {
        waitFor([&] { return powerTitles(menu) == expected; }, 5000);
        return powerTitles(menu);
    }
    static void choose(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions()) {
            if (a->text() == title) {
                a->trigger();
                // An entry that asks does so once the menu's click is over.
                QCoreApplication::sendPostedEvents();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
    }

    FakeService* session = nullptr; // logind's object of the user's session
    QTemporaryDir bin;
    QByteArray oldPath;
};

} // namespace

TEST_F(PowerOnBuses, EntriesCallLogindAndTheScreensaver)
{
    FakeService* logind = serveLogind({ { "CanReboot", "challenge" } });
    FakeService* saver = serve("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        [](const QDBusMessage&) -> QList<QVariant> { return {}; });
    LinuxSessionPower power(connect("session"), connect("system"), "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    QStringList asked;
    bool agree = false;
    menu.ask = [&](QMessageBox& box) {
        asked << box.text();
        return agree;
    };
    std::unique_ptr<QMenu> shown(menu.make());
    const QStringList all { "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" };
    ASSERT_EQ(settledTitles(*shown, all), all);

    // Ending the session and the machine asks first; declining sends nothing.
    choose(*shown, "Log Out…");
    choose(*shown, "Restart…");
    choose(*shown, "Shut Down…");
    EXPECT_EQ(asked, QStringList({ "Log out now?", "Restart now?", "Shut down now?" }));
    const qsizetype before = logind->calls().size();
    agree = true;
    for (const char* title : { "Sleep", "Restart…", "Shut Down…", "Log Out…", "Lock Screen" }) {
        choose(*shown, title);
    }
    // The session's path was asked once, with the other questions.
    const QStringList expected { "Suspend(true)", "Reboot(true)", "PowerOff(true)" };
    ASSERT_TRUE(waitFor([&] { return logind->calls().size() >= before + expected.size(); }));
    EXPECT_EQ(logind->calls().mid(before), expected) << logind->calls().join(' ').toStdString();
    ASSERT_TRUE(waitFor([&] { return !session->calls().isEmpty(); }));
    EXPECT_EQ(session->calls(), QStringList({ "Terminate()" }));
    ASSERT_TRUE(waitFor([&] { return saver->calls().contains("Lock()"); }));
    EXPECT_EQ(saver->calls(), QStringList({ "Lock()" }));
    EXPECT_TRUE(loginctlCalls().isEmpty());
}

TEST_F(PowerOnBuses, WhatTheMachineDoesNotOfferIsLeftOut)
{
    std::mutex lock;
    QHash<QString, QString> answers;
    serve("org.freedesktop.login1", "/org/freedesktop/login1", [&](const QDBusMessage& m) -> QList<QVariant> {
        std::lock_guard guard(lock);
        if (m.member() == "GetSession") {
            if (answers.contains("GetSession")) {
                return { QVariant::fromValue(QDBusObjectPath(answers.value("GetSession"))) };
            }
            return {}; // a malformed answer: no session
        }
        return { answers.value(m.member(), "yes") };
    });
    installLoginctl();
    // No screensaver on this bus: locking goes to loginctl. Each case asks a power port of its own:
    // a question still open from the case before would be answered by that case's service.
    struct Row {
        const char* what;
        QHash<QString, QString> answers;
        QStringList titles;
    };
    const Row rows[] = {
        { "everything", { { "GetSession", sessionObject } },
            { "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" } },
        { "cannot suspend", { { "CanSuspend", "na" }, { "GetSession", sessionObject } },
            { "Lock Screen", "Log Out…", "Restart…", "Shut Down…" } },
        { "may not restart or power off",
            { { "CanReboot", "no" }, { "CanPowerOff", "no" }, { "GetSession", sessionObject } },
            { "Lock Screen", "Sleep", "Log Out…" } },
        // loginctl locks only a session logind knows: while that is unknown, so is locking.
        { "a session's path that is no path", { { "CanSuspend", "challenge" } },
            { "Lock Screen (off)", "Sleep", "Log Out… (off)", "Restart…", "Shut Down…" } },
        { "an odd answer", { { "CanSuspend", "maybe" }, { "CanReboot", "" }, { "CanPowerOff", "YES" } },
            { "Lock Screen (off)", "Log Out… (off)" } },
    };
    for (const Row& r : rows) {
        {
            std::lock_guard guard(lock);
            answers = r.answers;
        }
        LinuxSessionPower power(connect("session"), connect("system"), "c7");
        PowerMenu menu(&power, nullptr, nullptr);
        std::unique_ptr<QMenu> shown(menu.make());
        EXPECT_EQ(settledTitles(*shown, r.titles), r.titles) << r.what;
    }

    {
        std::lock_guard guard(lock);
        answers = { { "GetSession", sessionObject } };
    }
    LinuxSessionPower power(connect("session"), connect("system"), "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    std::unique_ptr<QMenu> shown(menu.make());
    const QStringList all { "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" };
    ASSERT_EQ(settledTitles(*shown, all), all);
    choose(*shown, "Lock Screen");
    ASSERT_TRUE(waitFor([&] { return !loginctlCalls().isEmpty(); }));
    EXPECT_EQ(loginctlCalls(), QStringList({ "lock-session" }));

    // No logind, no screensaver and no loginctl: no power entry, and the menu ends with quitting.
    qputenv("PATH", QFile::encodeName(bin.path() + "/none"));
    QFile::remove(bin.path() + "/loginctl");
    LinuxSessionPower nothing(connect("session2"), QDBusConnection(QString()), "c7");
    PowerMenu bare(&nothing, nullptr, nullptr);
    std::unique_ptr<QMenu> plain(bare.make());
    ASSERT_FALSE(plain->actions().isEmpty());
    EXPECT_TRUE(waitFor([&] { return plain->actions().last()->text() == "Quit Malvory"; }, 5000))
        << plain->actions().last()->text().toStdString();
}

// loginctl is installed but no logind runs: it cannot lock, so locking is not offered.
TEST_F(PowerOnBuses, LockingIsNotOfferedWithoutLogindOrAScreensaver)
{
    installLoginctl();
    LinuxSessionPower power(connect("session"), connect("system"), "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    std::unique_ptr<QMenu> shown(menu.make());
    ASSERT_TRUE(waitFor([&] { return power.offers(PowerAction::lock).has_value(); }, 5000));
    EXPECT_EQ(power.offers(PowerAction::lock), false);
    EXPECT_EQ(shown->actions().last()->text(), "Quit Malvory") << "no power entry at all";
}

// A lock that fails is told to the user, not dropped.
TEST_F(PowerOnBuses, ALockThatFailsIsReported)
{
    serveLogind();
    const QString path = bin.path() + "/loginctl";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"Could not lock session\" >&2\nexit 1\n");
    f.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);

    LinuxSessionPower power(connect("session"), connect("system"), "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    QStringList reported;
    menu.report = [&](const QString& message, const QString&) { reported << message; };
    std::unique_ptr<QMenu> shown(menu.make());
    const QStringList all { "Lock Screen", "Sleep", "Log Out…", "Restart…", "Shut Down…" };
    ASSERT_EQ(settledTitles(*shown, all), all);
    choose(*shown, "Lock Screen");
    ASSERT_TRUE(waitFor([&] { return !reported.isEmpty(); }, 5000));
    EXPECT_EQ(reported, QStringList({ "The screen could not be locked." }));
}

// The menu tells the user of any power command the system refused.
TEST(PowerMenuFailures, ARefusedCommandIsReported)
{
    SimDesktop sim;
    sim.install();
    sim.sessionPower().setFailing(PowerAction::sleep);
    PowerMenu menu(&sim.sessionPower(), nullptr, nullptr);
    QStringList reported;
    menu.report = [&](const QString& message, const QString&) { reported << message; };
    menu.lock();
    EXPECT_TRUE(reported.isEmpty());
    menu.sleep();
    EXPECT_EQ(reported, QStringList({ "The computer could not go to sleep." }));
}

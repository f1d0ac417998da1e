// Logging out through the power menu when the system does not end the session: the user is told,
// with the reason, and the shell stays responsive while it waits for logind.
#include "linux_fixture.h"
#include "main/start/power_menu.h"
#include "platform/linux/linux_session_power.h"
#include "platform/sim/sim_desktop.h"
#include "steered_bus.h"
#include "ui_watchdog.h"

#include <QApplication>
#include <QDBusObjectPath>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <mutex>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString ourSessionObject = QStringLiteral("/org/freedesktop/login1/session/c7");

const QString couldNotLogOut = QStringLiteral("You could not be logged out.");
const QString noSession = QStringLiteral("The system knows no login session of yours that it could end.");
const QString noAnswer = QStringLiteral("The system's session service did not answer in time.");
const QString unreachable = QStringLiteral("The system's session service could not be reached.");
const QString notAllowed = QStringLiteral("The system does not allow you to do this.");
const QString unexplained = QStringLiteral("The system refused it or is not able to do it in this session.");

// The alerts on screen, each as "text / informative text", one a line.
std::string alertsShown()
{
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            shown << box->text() + " / " + box->informativeText();
        }
    }
    return shown.join(u'\n').toStdString();
}

void closeAlerts()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class LogOut : public SimOnBusesTest<TwoBusTest> {
protected:
    void setUpOnBuses() override
    {
        logind = serve(systemAddress, logindService, "/org/freedesktop/login1",
            [this](const QDBusMessage& m) -> SteeredService::Reply {
                std::lock_guard guard(lock);
                if (m.member() == "GetSession") {
                    if (!sessionError.isEmpty()) {
                        return { {}, sessionError };
                    }
                    return { { QVariant::fromValue(QDBusObjectPath(ourSessionObject)) } };
                }
                return { { QStringLiteral("yes") } };
            });
        ending = serve(systemAddress, logindService, ourSessionObject,
            [this](const QDBusMessage&) -> SteeredService::Reply {
                std::lock_guard guard(lock);
                return { {}, terminateError };
            });
    }
    void TearDown() override
    {
        closeAlerts();
        TwoBusTest::TearDown();
    }

    SteeredService* logind = nullptr;
    SteeredService* ending = nullptr; // logind's object of the user's session
    std::mutex lock;
    QString sessionError; // GetSession's error; none: the session's path
    QString terminateError; // Terminate's error; none: it ends the session
};

} // namespace

TEST_F(LogOut, AFailureIsShownWithItsReasonAndTheShellStaysResponsive)
{
    struct Row {
        const char* what;
        Answering logindAnswers;
        QString sessionError;
        Answering sessionAnswers;
        QString terminateError;
        QString reason; // empty: no alert, the session is ended
    };
    const Row rows[] = {
        { "logind ends the session", Answering::now, {}, Answering::now, {}, {} },
        { "no session of this user", Answering::now, "org.freedesktop.login1.NoSuchSession", Answering::now,
            {}, noSession },
        { "the session's path is garbage", Answering::garbage, {}, Answering::now, {}, noAnswer },
        { "the session is never named", Answering::never, {}, Answering::now, {}, noAnswer },
        { "ending it is not allowed", Answering::now, {}, Answering::now,
            "org.freedesktop.DBus.Error.AccessDenied", notAllowed },
        { "ending it is refused", Answering::now, {}, Answering::now, "org.freedesktop.login1.Failed",
            unexplained },
        { "ending it is never answered", Answering::now, {}, Answering::never, {}, noAnswer },
    };
    for (const Row& r : rows) {
        {
            std::lock_guard guard(lock);
            sessionError = r.sessionError;
            terminateError = r.terminateError;
        }
        logind->setAnswering(r.logindAnswers);
        ending->setAnswering(r.sessionAnswers);
        const qsizetype terminatesBefore = ending->calls().size();
        // A port of its own per case: a question still open from the case before answers no other.
        // Its connections are made before the watch: connecting waits on the bus.
        const QDBusConnection sessionBus = session(QStringLiteral("shell-session-%1").arg(&r - rows));
        const QDBusConnection systemBus = system(QStringLiteral("shell-system-%1").arg(&r - rows));
        UiWatchdog dog;
        LinuxSessionPower power(sessionBus, systemBus, "c7");
        PowerMenu menu(&power, nullptr, nullptr);
        menu.ask = [](QMessageBox&) { return true; };
        menu.logOut();
        if (r.reason.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return ending->calls().size() > terminatesBefore; }, 10000)) << r.what;
            // Time for a wrong alert to show.
            waitFor([] { return !alertsShown().empty(); }, 300);
            EXPECT_EQ(alertsShown(), "") << r.what;
        } else {
            EXPECT_TRUE(waitFor([] { return !alertsShown().empty(); }, 15000)) << r.what;
            EXPECT_EQ(alertsShown(), (couldNotLogOut + " / " + r.reason).toStdString()) << r.what;
        }
        closeAlerts();
    }
}

// Neither a system bus nor logind on it: told at once, nothing waited for.
TEST_F(LogOut, WithoutLogindTheFailureIsShown)
{
    // The test's own connections, made before the watch: connecting waits on the bus.
    const QDBusConnection firstSession = session("shell-session");
    const QDBusConnection secondSession = session("shell-session-2");
    const QDBusConnection noLogind = session("shell-no-logind");
    UiWatchdog dog;
    {
        LinuxSessionPower power(firstSession, QDBusConnection(QString()), "c7");
        PowerMenu menu(&power, nullptr, nullptr);
        menu.ask = [](QMessageBox&) { return true; };
        menu.logOut();
        EXPECT_EQ(alertsShown(), (couldNotLogOut + " / " + unreachable).toStdString());
        closeAlerts();
    }
    // A bus on which no logind runs: the session bus stands for it.
    LinuxSessionPower power(secondSession, noLogind, "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    menu.ask = [](QMessageBox&) { return true; };
    menu.logOut();
    EXPECT_TRUE(waitFor([] { return !alertsShown().empty(); }, 10000));
    EXPECT_EQ(alertsShown(), (couldNotLogOut + " / " + unreachable).toStdString());
}

// The user who declines the confirmation is not logged out and sees no alert.
TEST_F(LogOut, DecliningAsksNothingOfLogind)
{
    LinuxSessionPower power(session("shell-session"), system("shell-system"), "c7");
    PowerMenu menu(&power, nullptr, nullptr);
    menu.ask = [](QMessageBox&) { return false; };
    menu.logOut();
    waitFor([] { return !alertsShown().empty(); }, 300);
    EXPECT_EQ(alertsShown(), "");
    EXPECT_EQ(ending->calls(), QStringList());
}

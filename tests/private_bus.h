#pragma once

#include <QElapsedTimer>
#include <QProcess>

#include <memory>

// A session bus of the test's own (dbus-daemon), so that nothing of the machine's session is
// touched; its address, empty when it did not start within 30 s. The bus ends with the process.
inline QByteArray startPrivateBus(QProcess& daemon)
{
    daemon.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address" });
    daemon.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    while (!daemon.canReadLine() && clock.elapsed() < 30000 && daemon.state() == QProcess::Running) {
        daemon.waitForReadyRead(100);
    }
    return daemon.readLine().trimmed();
}

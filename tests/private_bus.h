#pragma once

#include "platform/port/thread_handoff.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <signal.h>
#include <unistd.h>

// Handles events until done() holds or ms pass; whether it holds. For what a bus or a child
// process delivers late on a loaded machine.
template <typename F> bool waitFor(F done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Returns once the bus has handled everything this connection sent before (a signal's match rule,
// say): a call the bus answers itself queues behind it. Another connection's signal sent after
// this reaches the connection.
inline void settle(const QDBusConnection& bus)
{
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetId")),
        QDBus::Block, 5000);
}

// A session bus of the test's own (dbus-daemon), so that nothing of the machine's session is
// touched; its address, empty when it did not start within 30 s. The bus ends with the process.
inline QByteArray startPrivateBus(QProcess& daemon)
{
    // An abstract socket, where the session configuration's would be a file in /tmp that no end of
    // the bus (killed, or with its test) removes.
    static std::atomic<int> buses { 0 };
    const QString name = QStringLiteral("malvory-test-%1-%2-%3")
                             .arg(::getpid())
                             .arg(++buses)
                             .arg(QRandomGenerator::global()->generate(), 0, 16);
    daemon.start(QStringLiteral("dbus-daemon"),
        { "--session", "--nofork", "--print-address", "--address=unix:abstract=" + name });
    daemon.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    while (!daemon.canReadLine() && clock.elapsed() < 30000 && daemon.state() == QProcess::Running) {
        daemon.waitForReadyRead(100);
    }
    return daemon.readLine().trimmed();
}

// Ends what the bus started on demand, then the bus. A service such as xfconfd writes its files on
// the way out, so it must be gone before the test removes the folder it writes into; and nothing
// the test started may outlive it.
inline void stopPrivateBus(QProcess& daemon, const QString& address)
{
    if (daemon.state() == QProcess::NotRunning) {
        return;
    }
    QList<pid_t> services;
    if (!address.isEmpty()) {
        const QString name = QStringLiteral("private-bus-stopper");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            const auto call = [&](const QString& member, const QVariantList& args) {
                QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), member);
                m.setArguments(args);
                return bus.call(m, QDBus::Block, 2000);
            };
            const QDBusMessage names = call(QStringLiteral("ListNames"), {});
            for (const QString& peer : names.arguments().value(0).toStringList()) {
                if (!peer.startsWith(QLatin1Char(':')) || peer == bus.baseService()) {
                    continue;
                }
                const QDBusMessage pid = call(QStringLiteral("GetConnectionUnixProcessID"), { peer });
                const auto value = static_cast<pid_t>(pid.arguments().value(0).toUInt());
                if (pid.type() == QDBusMessage::ReplyMessage && value > 0 && value != ::getpid()
                    && !services.contains(value)) {
                    services << value;
                }
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }
    // A service counts as ended once it is gone or a zombie its parent, the bus, has yet to reap.
    const auto ended = [](pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || line.mid(close + 2, 1) == "Z";
    };
    for (pid_t pid : services) {
        ::kill(pid, SIGTERM);
    }
    for (pid_t pid : services) {
        QElapsedTimer clock;
        clock.start();
        while (!ended(pid) && clock.elapsed() < 10000) {
            QThread::msleep(10);
        }
        if (!ended(pid)) {
            ::kill(pid, SIGKILL);
        }
    }
    daemon.kill();
    daemon.waitForFinished();
}

// A suite on a private bus of its own: the bus starts before the suite's first test and ends after
// its last. Tests skip where dbus-daemon is not installed.
class PrivateBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            return;
        }
        daemon = new QProcess;
        // A plain fork: ThreadSanitizer takes Qt's shared-memory start of a program for a fork of
        // a threaded process, and stops following this one's locks after it.
        daemon->setChildProcessModifier([] {});
        address = QString::fromUtf8(startPrivateBus(*daemon));
    }
    static void TearDownTestSuite()
    {
        if (daemon) {
            stopPrivateBus(*daemon, address);
            delete daemon;
            daemon = nullptr;
        }
        address.clear();
    }
    void SetUp() override
    {
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_FALSE(address.isEmpty()) << "the private bus did not start";
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
};

// A call as a fake service keeps it: "Member(argument,...)", variants unwrapped.
inline QString callText(const QDBusMessage& message)
{
    QStringList args;
    for (const QVariant& v : message.arguments()) {
        args << (v.metaType() == QMetaType::fromType<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v)
                    .toString();
    }
    return message.member() + "(" + args.join(",") + ")";
}

// A fake service: answers each call on its own thread, so the caller may block on the bus, and
// keeps every call as "Member(argument,...)".
class FakeService : public QDBusVirtualObject {
public:
    using Answer = std::function<QList<QVariant>(const QDBusMessage&)>;
    explicit FakeService(Answer answer)
        : m_answer(std::move(answer))
    {
        // Qt's bus thread takes it over under locks of its own, unseen by ThreadSanitizer.
        handoff::release(this);
    }
    // Orders the bus thread's last writes, made under the lock, before the calls end here.
    ~FakeService() override { std::lock_guard lock(m_lock); }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        handoff::acquire(this);
        {
            std::lock_guard lock(m_lock);
            m_calls << callText(message);
        }
        QDBusMessage reply = message.createReply(m_answer(message));
        connection.send(reply);
        return true;
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    Answer m_answer;
    mutable std::mutex m_lock;
    QStringList m_calls;
};

// A private bus with fake services on it; each test's connections and services end with the test.
class FakeServicesTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            m_thread.start();
        }
    }
    void TearDown() override
    {
        for (const QString& name : m_names) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_thread.quit();
        m_thread.wait();
        qDeleteAll(m_services);
        m_services.clear();
    }

    // A connection of the test's own to the private bus, by a name unique in the test.
    QDBusConnection connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    // Registers a fake at path under service name; it answers on a thread of its own. A service
    // may have fakes at several paths.
    FakeService* serve(const QString& service, const QString& path, FakeService::Answer answer)
    {
        const QString name = "fake-" + service;
        const bool known = m_names.contains(name);
        QDBusConnection bus = known ? QDBusConnection(name) : connect(name);
        auto* fake = new FakeService(std::move(answer));
        fake->moveToThread(&m_thread);
        m_services << fake;
        if (!known) {
            EXPECT_TRUE(bus.registerService(service));
        }
        EXPECT_TRUE(bus.registerVirtualObject(path, fake));
        return fake;
    }

private:
    QThread m_thread;
    QStringList m_names;
    QList<FakeService*> m_services;
};

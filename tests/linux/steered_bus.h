#pragma once

#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

// How a steered fake answers.
enum class Answering {
    now, // at once
    late, // held until the test lets the answers go
    never, // not at all: the caller's question times out
    garbage, // at once, with arguments of the wrong types and number
};

inline const char* nameOf(Answering a)
{
    switch (a) {
    case Answering::now:
        return "at once";
    case Answering::late:
        return "late";
    case Answering::never:
        return "never";
    case Answering::garbage:
        return "with garbage";
    }
    return "?";
}

// A fake service whose manner of answering a test changes as it runs. Its answers, when right, come
// from answer; it keeps every call as "Member(argument,...)". Answers on a thread of its own.
class SteeredService : public QDBusVirtualObject {
public:
    // The arguments of the reply, or an error: an error name and text.
    struct Reply {
        QList<QVariant> arguments;
        QString error = {};
    };
    using Answer = std::function<Reply(const QDBusMessage&)>;

    explicit SteeredService(Answer answer)
        : m_answer(std::move(answer))
    {
        // Qt's bus thread takes it over under locks of its own, unseen by ThreadSanitizer.
        handoff::release(this);
    }
    // Qt's bus thread last wrote the calls under the lock; taking it orders those writes before the
    // lists end here, which Qt's own unseen locks do not show ThreadSanitizer.
    ~SteeredService() override { std::lock_guard lock(m_lock); }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        handoff::acquire(this);
        std::lock_guard lock(m_lock);
        m_calls << callText(message);
        QDBusMessage reply;
        switch (m_answering) {
        case Answering::never:
            return true;
        case Answering::garbage:
            reply = message.createReply(QList<QVariant> { QVariant(qint16(-1)), QVariant(1.5) });
            break;
        case Answering::now:
        case Answering::late: {
            const Reply r = m_answer(message);
            reply = r.error.isEmpty() ? message.createReply(r.arguments)
                                      : message.createErrorReply(r.error, QStringLiteral("refused"));
            break;
        }
        }
        if (m_answering == Answering::late) {
            m_held << std::make_pair(connection.name(), reply);
        } else {
            QDBusConnection(connection.name()).send(reply);
        }
        return true;
    }

    void setAnswering(Answering a)
    {
        std::lock_guard lock(m_lock);
        m_answering = a;
    }
    // Sends the answers held back so far.
    void letGo()
    {
        std::lock_guard lock(m_lock);
        for (const auto& [name, reply] : m_held) {
            QDBusConnection(name).send(reply);
        }
        m_held.clear();
    }
    QStringList calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    qsizetype held() const
    {
        std::lock_guard lock(m_lock);
        return m_held.size();
    }

private:
    Answer m_answer;
    mutable std::mutex m_lock;
    Answering m_answering = Answering::now;
    QStringList m_calls;
    QList<std::pair<QString, QDBusMessage>> m_held;
};

// Starts a bus at the given abstract address (a restart keeps the address); true once it listens.
inline bool startBusAt(QProcess& daemon, const QString& abstractName)
{
    daemon.start(QStringLiteral("dbus-daemon"),
        { "--session", "--nofork", "--print-address", "--address=unix:abstract=" + abstractName });
    daemon.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    while (!daemon.canReadLine() && clock.elapsed() < 30000 && daemon.state() == QProcess::Running) {
        daemon.waitForReadyRead(100);
    }
    return daemon.canReadLine();
}

// Two private buses of the test's own, one standing for the session bus and one for the system bus,
// each with steered fakes on it. Buses start and end with each test; so do its connections.
class TwoBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        sessionAddress = QString::fromUtf8(startPrivateBus(m_sessionDaemon));
        systemAddress = QString::fromUtf8(startPrivateBus(m_systemDaemon));
        ASSERT_FALSE(sessionAddress.isEmpty() || systemAddress.isEmpty()) << "a private bus did not start";
        m_thread.start();
    }
    void TearDown() override
    {
        for (const QString& name : std::as_const(m_names)) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_thread.quit();
        m_thread.wait();
        m_services.clear();
        stopPrivateBus(m_sessionDaemon, sessionAddress);
        stopPrivateBus(m_systemDaemon, systemAddress);
    }

    // A connection of the test's own, by a name unique in the test.
    QDBusConnection connectTo(const QString& address, const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(address, name);
    }
    QDBusConnection session(const QString& name) { return connectTo(sessionAddress, name); }
    QDBusConnection system(const QString& name) { return connectTo(systemAddress, name); }

    // A steered fake at path under service on the bus at address.
    SteeredService* serve(
        const QString& address, const QString& service, const QString& path, SteeredService::Answer answer)
    {
        const QString name = "fake-" + service + "-" + address.section('=', -1);
        const bool known = m_names.contains(name);
        QDBusConnection bus = known ? QDBusConnection(name) : connectTo(address, name);
        auto fake = std::make_shared<SteeredService>(std::move(answer));
        fake->moveToThread(&m_thread);
        m_services << fake;
        if (!known) {
            EXPECT_TRUE(bus.registerService(service));
        }
        EXPECT_TRUE(bus.registerVirtualObject(path, fake.get()));
        return fake.get();
    }

    QString sessionAddress;
    QString systemAddress;

private:
    QProcess m_sessionDaemon;
    QProcess m_systemDaemon;
    QThread m_thread;
    QStringList m_names;
    QList<std::shared_ptr<SteeredService>> m_services;
};

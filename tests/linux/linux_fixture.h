#pragma once

#include "platform/port/system_log.h"
#include "platform/sim/sim_desktop.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A configuration folder of the test's own: XDG_CONFIG_HOME points into a temporary folder while
// the fixture lives.
class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    }
    void TearDown() override
    {
        if (m_hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }

private:
    QTemporaryDir m_dir;
    bool m_hadConfigHome = false;
    QByteArray m_previousConfigHome;
};

class RecordingLog : public SystemLog {
public:
    void log(const QString& line) override { lines.append(line); }
    QStringList lines;
};

// A fixture over Base (private buses of the test's own) with the simulated desktop installed: the
// test's own set-up (setUpOnBuses) runs only when Base's went well, neither skipped nor failed.
template <class Base> class SimOnBusesTest : public Base {
protected:
    void SetUp() final
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) {
            return;
        }
        sim.install();
        setUpOnBuses();
    }
    virtual void setUpOnBuses() { }

    SimDesktop sim;
};

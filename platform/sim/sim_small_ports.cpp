#include "sim_small_ports.h"

#include "sim_scheduler.h"

#include <QCoreApplication>

#include <algorithm>

QString SimAppInfo::executablePath() const
{
    // Qt needs an application object to give the file path, so without one the result is empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

bool SimLoginItems::registerMainApp(QString* error)
{
    return change(Status::Enabled, error);
}

bool SimLoginItems::unregisterMainApp(QString* error)
{
    return change(Status::NotRegistered, error);
}

bool SimLoginItems::change(Status to, QString* error)
{
    // Failed attempts count too, but they leave the status as it was.
    ++m_calls;
    if (m_failure) {
        if (error) {
            *error = *m_failure;
        }
        return false;
    }
    m_status = to;
    return true;
}

void SimLog::log(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

QStringList SimLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void SimLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void SimCompositing::setRunning(bool running)
{
    if (running == m_running) {
        return;
    }
    m_running = running;
    // Posted, so observers hear at the next runPending() or advance(), not inside this call.
    m_scheduler.post([this] { m_observers.notify(); });
}

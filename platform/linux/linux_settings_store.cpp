#include "linux_settings_store.h"

#include "config_files.h"
#include "platform/plist/regular_file.h"
#include "platform/port/system_log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

LinuxSettingsStore::LinuxSettingsStore(const QString& path, Scheduler& scheduler, SystemLog* log)
    : m_path(path)
    , m_scheduler(scheduler)
    , m_log(log)
{
    // What a save killed half-way left behind; no other copy saves to this file while this one runs.
    removeLeftoverTemporaries(m_path);
    load();
}

LinuxSettingsStore::~LinuxSettingsStore()
{
    m_ending = true;
    if (m_pendingWrite) {
        m_scheduler.cancel(m_pendingWrite);
        m_pendingWrite = 0;
    }
    flush();
}

QString LinuxSettingsStore::pathFor(const QString& domain)
{
    return configHome() + QStringLiteral("/malvory/") + domain + QStringLiteral(".plist");
}

plist::Dict LinuxSettingsStore::readStored(const QString& path)
{
    const plist::Limits limits;
    const RegularFileRead read = readRegularFile(path, limits.maxBytes);
    if (read.outcome != RegularFileRead::Outcome::Read) {
        return {};
    }
    const auto root = plist::readXml(read.bytes, nullptr, limits);
    const auto dict = root ? root->asDict() : std::nullopt;
    return dict ? *dict : plist::Dict();
}

void LinuxSettingsStore::note(const QString& line)
{
    if (m_log) {
        m_log->log(line);
    }
}

void LinuxSettingsStore::load()
{
    const plist::Limits limits;
    // Anything but a regular file (a FIFO, a device) is refused unopened, as a corrupt file is:
    // reading a FIFO would wait for a writer that never comes.
    const RegularFileRead read = readRegularFile(m_path, limits.maxBytes);
    if (read.outcome == RegularFileRead::Outcome::Missing) {
        return;
    }
    QString problem = read.problem;
    if (read.outcome == RegularFileRead::Outcome::Read) {
        plist::ReadError error;
        if (auto root = plist::readXml(read.bytes, &error, limits)) {
            if (auto dict = root->asDict()) {
                m_domain = *dict;
                return;
            }
            problem = QStringLiteral("the root is not a dictionary");
        } else {
            problem = error.message;
        }
    }

    // Keep the file as it is under a name of its own, so that nothing the user had is lost.
    const QString stamp = m_scheduler.currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n) {
        aside = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) == 0) {
        m_setAside = aside;
        note(QStringLiteral("Malvory: the settings file %1 could not be read (%2); it was kept as %3 and the "
                            "settings start from their defaults")
                 .arg(m_path, problem, aside));
    } else {
        m_writable = false;
        note(QStringLiteral(
            "Malvory: the settings file %1 could not be read (%2) nor set aside (%3); settings "
            "will not be saved")
                 .arg(m_path, problem, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void LinuxSettingsStore::reload()
{
    if (m_dirty) {
        // What this process changed is written over the file at the next flush anyway.
        return;
    }
    m_domain.clear();
    m_writable = true;
    load();
}

std::optional<plist::Value> LinuxSettingsStore::object(const QString& key) const
{
    return plist::find(m_domain, key);
}

void LinuxSettingsStore::set(const QString& key, const plist::Value& value)
{
    m_domain.insert(key, value);
    changed();
}

void LinuxSettingsStore::remove(const QString& key)
{
    if (m_domain.remove(key) > 0) {
        changed();
    }
}

plist::Dict LinuxSettingsStore::dictionary() const
{
    return m_domain;
}

void LinuxSettingsStore::replaceAll(const plist::Dict& domain)
{
    m_domain = domain;
    changed();
}

void LinuxSettingsStore::changed()
{
    m_dirty = true;
    writeLater(writeDelay);
}

void LinuxSettingsStore::writeLater(double delay)
{
    if (!m_pendingWrite && !m_ending) {
        // Common mode: a held mouse button must not keep the settings from reaching the disk.
        m_pendingWrite = m_scheduler.after(
            delay,
            [this] {
                m_pendingWrite = 0;
                flush();
            },
            TimerMode::Common);
    }
}

bool LinuxSettingsStore::flush()
{
    if (m_pendingWrite) {
        m_scheduler.cancel(m_pendingWrite);
        m_pendingWrite = 0;
    }
    if (!m_dirty) {
        return true;
    }
    if (!m_writable) {
        return false;
    }
    QString error;
    if (!makePrivateFolder(QFileInfo(m_path).absolutePath(), &error)
        || !writeFileAtomically(m_path, plist::writeXml(plist::Value(m_domain)), 0600, &error)) {
        if (!m_failing) {
            note(QStringLiteral("Malvory: settings could not be saved: ") + error);
        }
        m_failing = true;
        writeLater(retryDelay);
        return false;
    }
    if (m_failing) {
        m_failing = false;
        note(QStringLiteral("Malvory: settings were saved again"));
    }
    m_dirty = false;
    return true;
}

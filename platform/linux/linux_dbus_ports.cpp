#include "linux_dbus_ports.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <cmath>

#include "linux_system_status.h"
#include "platform/plist/regular_file.h"

namespace {

constexpr int kTimeoutMs = 2000;
const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString login1 = QStringLiteral("org.freedesktop.login1");

std::optional<QVariant> getProperty(QDBusConnection& bus, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(nm, nmPath, properties, QStringLiteral("Get"));
    call << nm << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

std::optional<qint64> readNumber(const QString& path)
{
    const RegularFileRead f = readRegularFile(path, 4096);
    if (f.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = f.bytes.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// ---- Idle inhibition ----

LinuxIdleInhibitor::LinuxIdleInhibitor(QDBusConnection session, QDBusConnection system)
    : m_session(std::move(session))
    , m_system(std::move(system))
{
}

bool LinuxIdleInhibitor::inhibit(const QString& reason)
{
    if (m_cookie || m_lock.isValid()) {
        return true;
    }
    if (m_session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("Inhibit"));
        call << QStringLiteral("Malvory") << reason;
        const QDBusReply<uint> reply = m_session.call(call, QDBus::Block, kTimeoutMs);
        if (reply.isValid()) {
            m_cookie = reply.value();
            return true;
        }
    }
    if (m_system.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
            login1 + QStringLiteral(".Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QStringLiteral("Malvory") << reason << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = m_system.call(call, QDBus::Block, kTimeoutMs);
        if (reply.isValid() && reply.value().isValid()) {
            m_lock = reply.value();
            return true;
        }
    }
    return false;
}

void LinuxIdleInhibitor::release()
{
    if (m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("UnInhibit"));
        call << *m_cookie;
        m_session.call(call, QDBus::Block, kTimeoutMs);
        m_cookie.reset();
    }
    // Closing our copy of the descriptor ends logind's inhibition.
    m_lock = QDBusUnixFileDescriptor();
}

// ---- Backlight ----

LinuxBacklight::LinuxBacklight(QString root, QDBusConnection system)
    : m_root(std::move(root))
    , m_system(std::move(system))
{
}

QString LinuxBacklight::device() const
{
    const QString folder = m_root + QStringLiteral("/sys/class/backlight");
    const QStringList names
        = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QString best;
    int bestRank = 99;
    for (const QString& name : names) {
        const QByteArray t = readRegularFile(folder + QLatin1Char('/') + name + QStringLiteral("/type"), 4096)
                                 .bytes.trimmed();
        const int rank = t == "firmware" ? 0 : t == "platform" ? 1 : 2;
        if (rank < bestRank) {
            best = name;
            bestRank = rank;
        }
    }
    return best;
}

std::optional<double> LinuxBacklight::brightness()
{
    const QString name = device();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    const QString dir = m_root + QStringLiteral("/sys/class/backlight/") + name;
    const auto now = readNumber(dir + QStringLiteral("/brightness"));
    const auto max = readNumber(dir + QStringLiteral("/max_brightness"));
    if (!now || !max || *max <= 0) {
        return std::nullopt;
    }
    return std::clamp(double(*now) / double(*max), 0.0, 1.0);
}

void LinuxBacklight::setBrightness(double value)
{
    const QString name = device();
    const auto max = name.isEmpty() ? std::nullopt
                                    : readNumber(m_root + QStringLiteral("/sys/class/backlight/") + name
                                        + QStringLiteral("/max_brightness"));
    if (!max || *max <= 0 || !std::isfinite(value) || !m_system.isConnected()) {
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1/session/auto"),
            login1 + QStringLiteral(".Session"), QStringLiteral("SetBrightness"));
    call << QStringLiteral("backlight") << name
         << uint(std::lround(std::clamp(value, 0.0, 1.0) * double(*max)));
    // The slider sends many values while dragged: none waits for the one before.
    m_system.call(call, QDBus::NoBlock);
}

// ---- Network ----

LinuxNetwork::LinuxNetwork(QString root, QDBusConnection system)
    : m_root(std::move(root))
    , m_system(std::move(system))
{
}

std::optional<NetworkPath> LinuxNetwork::managerPath()
{
    if (!m_system.isConnected()) {
        return std::nullopt;
    }
    const auto state = getProperty(m_system, QStringLiteral("State"));
    if (!state) {
        return std::nullopt;
    }
    // NM_STATE_CONNECTED_LOCAL (50) and above have a usable link.
    NetworkPath path;
    path.online = state->toUInt() >= 50;
    if (path.online) {
        const auto type = getProperty(m_system, QStringLiteral("PrimaryConnectionType"));
        path.onWifi = type && type->toString() == QLatin1String("802-11-wireless");
    }
    return path;
}

std::unique_ptr<NetworkWatch> LinuxNetwork::watch(std::function<void(NetworkPath)> handler)
{
    return std::make_unique<LinuxNetworkWatch>(*this, m_root, m_system, std::move(handler));
}

std::optional<bool> LinuxNetwork::wifiEnabled()
{
    if (!m_system.isConnected()) {
        return std::nullopt;
    }
    const auto hardware = getProperty(m_system, QStringLiteral("WirelessHardwareEnabled"));
    const auto enabled = getProperty(m_system, QStringLiteral("WirelessEnabled"));
    if (!hardware || !enabled || !hardware->toBool()) {
        return std::nullopt;
    }
    return enabled->toBool();
}

void LinuxNetwork::setWifiEnabled(bool on)
{
    if (!m_system.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(nm, nmPath, properties, QStringLiteral("Set"));
    call << nm << QStringLiteral("WirelessEnabled") << QVariant::fromValue(QDBusVariant(on));
    m_system.call(call, QDBus::Block, kTimeoutMs);
}

LinuxNetworkWatch::LinuxNetworkWatch(
    LinuxNetwork& network, QString root, QDBusConnection system, std::function<void(NetworkPath)> handler)
    : m_network(network)
    , m_root(std::move(root))
    , m_system(std::move(system))
    , m_handler(std::move(handler))
{
    if (m_system.isConnected()) {
        m_system.connect(nm, nmPath, nm, QStringLiteral("StateChanged"), this, SLOT(refresh()));
        m_system.connect(nm, nmPath, properties, QStringLiteral("PropertiesChanged"), this, SLOT(refresh()));
    }
    // Links in /sys have no change signal; NetworkManager may also come or go.
    m_poll.setInterval(5000);
    connect(&m_poll, &QTimer::timeout, this, &LinuxNetworkWatch::refresh);
    m_poll.start();
    QMetaObject::invokeMethod(this, &LinuxNetworkWatch::refresh, Qt::QueuedConnection);
}

LinuxNetworkWatch::~LinuxNetworkWatch()
{
    if (m_system.isConnected()) {
        m_system.disconnect(nm, nmPath, nm, QStringLiteral("StateChanged"), this, SLOT(refresh()));
        m_system.disconnect(
            nm, nmPath, properties, QStringLiteral("PropertiesChanged"), this, SLOT(refresh()));
    }
}

void LinuxNetworkWatch::refresh()
{
    const auto managed = m_network.managerPath();
    const NetworkPath path = managed ? *managed : sysfsNetworkPath(m_root);
    if (m_last != path) {
        m_last = path;
        m_handler(path);
    }
}

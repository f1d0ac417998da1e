/*
 * Ties idle inhibition, display brightness and network state to D-Bus services, sysfs and a
 * netlink socket. Calls whose answer matters go through whenAnswered, which returns at once and
 * runs a callback later; so the idle inhibitor numbers its requests, and the network object has
 * one state query under way at a time. That object keeps NetworkManager's last answer and emits
 * changed(). Its watches then take this answer, or the links in sysfs when there is none, and call
 * their handler only when the path differs from the last one.
 */
#include "linux_dbus_ports.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>

#include <cmath>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "linux_system_status.h"
#include "platform/plist/regular_file.h"

namespace {

constexpr int kTimeoutMs = 2000;
const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString login1 = QStringLiteral("org.freedesktop.login1");

const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString saverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Runs done with the reply of call when it comes (an error reply when it does not within the
// timeout); the UI thread never waits for it. context ends the wait early when it goes.
template <typename Done>
void whenAnswered(QDBusConnection& bus, const QDBusMessage& call, QObject* context, Done done)
{
    // The watcher is a child of context and the connection ends with context, so done can use the
    // object it captured without outliving it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->reply());
    });
}

// Gives nothing for a file that cannot be read or holds no whole number. Trimming takes off the
// newline that sysfs puts at the end: "255\n" reads as 255.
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
    // While a request stands, a second call changes nothing and its reason is dropped. True means
    // asked, not granted: refused() can still follow.
    if (m_wanted) {
        return true;
    }
    if (!m_session.isConnected() && !m_system.isConnected()) {
        return false;
    }
    m_wanted = true;
    m_reason = reason;
    // Each request gets a new number. After inhibit (1), release (2) and inhibit (3), an answer
    // that carries 1 is known to be outdated although m_wanted is true again.
    askScreenSaver(++m_generation);
    return true;
}

void LinuxIdleInhibitor::askScreenSaver(quint64 generation)
{
    if (!m_session.isConnected()) {
        askLogind(generation);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(saver, saverPath, saver, QStringLiteral("Inhibit"));
    call << QStringLiteral("Malvory") << m_reason;
    whenAnswered(m_session, call, this, [this, generation](const QDBusMessage& reply) {
        const QList<QVariant> args = reply.arguments();
        // The type is checked because toUInt() turns an unfit value into 0, which would then pass
        // for a cookie.
        const bool granted = reply.type() == QDBusMessage::ReplyMessage && args.size() == 1
            && args.first().metaType() == QMetaType::fromType<uint>();
        if (!granted) {
            // No screensaver, or one that refused or answered nonsense: logind's inhibitor instead.
            if (generation == m_generation && m_wanted) {
                askLogind(generation);
            }
            return;
        }
        const uint cookie = args.first().toUInt();
        // A granted cookie that is not kept would leave the screensaver inhibited with nothing
        // here to end it, so it is handed back.
        if (generation != m_generation || !m_wanted || held()) {
            giveBack(cookie);
            return;
        }
        m_cookie = cookie;
    });
}

// Clearing m_wanted first lets a later inhibit() ask anew instead of returning true at once.
void LinuxIdleInhibitor::refusedAfterAll()
{
    m_wanted = false;
    refused();
}

// The second choice, reached without a session bus or when the screensaver did not grant. Without
// a system bus nothing is left to ask, so the request ends as refused.
void LinuxIdleInhibitor::askLogind(quint64 generation)
{
    if (!m_system.isConnected()) {
        refusedAfterAll();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
        login1 + QStringLiteral(".Manager"), QStringLiteral("Inhibit"));
    // The arguments are what, who, why and mode; "block" holds idle off for as long as the
    // descriptor is open.
    call << QStringLiteral("idle") << QStringLiteral("Malvory") << m_reason << QStringLiteral("block");
    whenAnswered(m_system, call, this, [this, generation](const QDBusMessage& reply) {
        const QList<QVariant> args = reply.arguments();
        const bool current = generation == m_generation && m_wanted;
        if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 1
            || args.first().metaType() != QMetaType::fromType<QDBusUnixFileDescriptor>()
            || !args.first().value<QDBusUnixFileDescriptor>().isValid()) {
            // A refusal of an outdated request must not end the newer one.
            if (current && !held()) {
                refusedAfterAll();
            }
            return;
        }
        // An answer for an earlier request is dropped: closing the descriptor ends it.
        if (current && !held()) {
            // The copy keeps the descriptor open after the reply is gone, and with it the
            // inhibition.
            m_lock = args.first().value<QDBusUnixFileDescriptor>();
        }
    });
}

void LinuxIdleInhibitor::setSessionBus(QDBusConnection session)
{
    m_session = std::move(session);
    // The cookie meant something only on the old connection. A logind lock belongs to the other
    // bus and stays good, so nothing is asked while one is held.
    m_cookie.reset();
    if (m_wanted && !m_lock.isValid()) {
        askScreenSaver(++m_generation);
    }
}

void LinuxIdleInhibitor::giveBack(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(saver, saverPath, saver, QStringLiteral("UnInhibit"));
    call << cookie;
    m_session.send(call);
}

void LinuxIdleInhibitor::release()
{
    m_wanted = false;
    // Raised even when nothing was granted yet, so that an answer still on its way no longer
    // matches.
    ++m_generation;
    if (m_cookie) {
        giveBack(*m_cookie);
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
        // Any other type, and one that cannot be read, ranks last. Only a strictly lower rank
        // replaces the best, so of two firmware devices the first by name stays; with no device
        // the result is empty.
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
    // A maximum of zero would make the division below meaningless. Otherwise 60 of 240 gives 0.25.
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
    // NaN would pass through the clamp and has no defined rounding, so it is turned away here.
    if (!max || *max <= 0 || !std::isfinite(value) || !m_system.isConnected()) {
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1/session/auto"),
            login1 + QStringLiteral(".Session"), QStringLiteral("SetBrightness"));
    // The fraction becomes a device step: 0.5 with a maximum of 255 is 127.5, sent as 128.
    call << QStringLiteral("backlight") << name
         << uint(std::lround(std::clamp(value, 0.0, 1.0) * double(*max)));
    // The slider sends many values while dragged: none waits for the one before.
    m_system.call(call, QDBus::NoBlock);
}

// ---- Network ----

LinuxNetwork::LinuxNetwork(QString root, QDBusConnection system, Scheduler* scheduler, int linkNotices)
    : m_root(std::move(root))
    , m_system(std::move(system))
    , m_scheduler(scheduler)
{
    if (linkNotices >= 0) {
        m_linkNotices = new QSocketNotifier(linkNotices, QSocketNotifier::Read, this);
        connect(m_linkNotices, &QSocketNotifier::activated, this, &LinuxNetwork::readLinkNotices);
    }
    if (m_system.isConnected()) {
        // Both signals serve only as a prompt: their contents are not read, and the whole state is
        // asked for again.
        m_system.connect(nm, nmPath, nm, QStringLiteral("StateChanged"), this, SLOT(onManagerSignal()));
        m_system.connect(
            nm, nmPath, properties, QStringLiteral("PropertiesChanged"), this, SLOT(onManagerSignal()));
        // Without a look every 5 s, NetworkManager starting or stopping is heard from the bus.
        m_managerWatch = new QDBusServiceWatcher(nm, m_system,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_managerWatch, &QDBusServiceWatcher::serviceRegistered, this, &LinuxNetwork::refresh);
        connect(m_managerWatch, &QDBusServiceWatcher::serviceUnregistered, this, &LinuxNetwork::refresh);
        refresh();
    }
}

LinuxNetwork::~LinuxNetwork()
{
    // QSocketNotifier does not close its descriptor. After readLinkNotices has closed a broken one
    // the pointer is null, so it is not closed twice.
    if (m_linkNotices) {
        ::close(int(m_linkNotices->socket()));
    }
}

int LinuxNetwork::openLinkNotices()
{
    // Non-blocking lets readLinkNotices empty the queue without stalling the UI thread;
    // close-on-exec keeps the socket out of programs started from here.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    // Joining this group is what makes the kernel send link notices; the port id stays 0, so the
    // kernel assigns one.
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void LinuxNetwork::readLinkNotices()
{
    // What a notice says is not needed: any notice sends the watches to read the links. A full
    // queue (ENOBUFS) means notices were lost, which is a change too.
    const int fd = int(m_linkNotices->socket());
    char buffer[8192];
    for (;;) {
        // Reads until the queue is empty, so a burst of notices leads to one changed(). A result
        // of 0 counts as closed.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && (errno == EINTR || errno == ENOBUFS))) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            break;
        }
        // Closed or broken: the watches go back to looking for themselves.
        m_linkNotices->setEnabled(false);
        ::close(fd);
        // Deleted later because this runs inside the notifier's own signal. The pointer is cleared
        // before linksUnfollowed(), so followsLinks() is already false for whoever hears it.
        m_linkNotices->deleteLater();
        m_linkNotices = nullptr;
        Q_EMIT linksUnfollowed();
        break;
    }
    Q_EMIT changed();
}

void LinuxNetwork::refresh()
{
    if (!m_system.isConnected()) {
        return;
    }
    // Calls made during a query are merged: three of them lead to one further query once the
    // answer is in.
    if (m_asking) {
        // A manager that does not answer is not asked again before its question times out.
        m_askAgain = true;
        return;
    }
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(nm, nmPath, properties, QStringLiteral("GetAll"));
    call << nm;
    whenAnswered(m_system, call, this, [this](const QDBusMessage& reply) {
        // Cleared before the repeat below, which would otherwise only set m_askAgain again.
        m_asking = false;
        answered(reply);
        if (m_askAgain) {
            m_askAgain = false;
            refresh();
        }
    });
}

void LinuxNetwork::answered(const QDBusMessage& reply)
{
    // Both start empty, so an error or a timeout wipes what was known and sends the watches to
    // sysfs.
    std::optional<NetworkPath> path;
    std::optional<bool> wifi;
    const QList<QVariant> args = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage && args.size() == 1) {
        const QVariantMap props = qdbus_cast<QVariantMap>(args.first());
        const QVariant state = props.value(QStringLiteral("State"));
        // Anything but the documented types reads as no answer at all.
        if (state.metaType() == QMetaType::fromType<uint>()) {
            // NM_STATE_CONNECTED_LOCAL (50) and above have a usable link.
            NetworkPath p;
            // State 40 (connecting) reads as offline, 70 (connected globally) as online.
            p.online = state.toUInt() >= 50;
            const QVariant type = props.value(QStringLiteral("PrimaryConnectionType"));
            p.onWifi = p.online && type.metaType() == QMetaType::fromType<QString>()
                && type.toString() == QLatin1String("802-11-wireless");
            path = p;
            const QVariant hardware = props.value(QStringLiteral("WirelessHardwareEnabled"));
            const QVariant enabled = props.value(QStringLiteral("WirelessEnabled"));
            // Without usable Wi-Fi hardware the value stays empty, which differs from false: a
            // radio that is there but switched off.
            if (hardware.metaType() == QMetaType::fromType<bool>() && hardware.toBool()
                && enabled.metaType() == QMetaType::fromType<bool>()) {
                wifi = enabled.toBool();
            }
        }
    }
    if (path != m_path || wifi != m_wifi) {
        m_path = path;
        m_wifi = wifi;
        Q_EMIT changed();
    }
}

void LinuxNetwork::onManagerSignal()
{
    refresh();
}

std::unique_ptr<NetworkWatch> LinuxNetwork::watch(std::function<void(NetworkPath)> handler)
{
    // The watch keeps a reference to this object and so must not outlive it.
    return std::make_unique<LinuxNetworkWatch>(*this, m_root, std::move(handler), m_scheduler);
}

std::optional<bool> LinuxNetwork::wifiEnabled()
{
    return m_wifi;
}

void LinuxNetwork::setWifiEnabled(bool on)
{
    if (!m_system.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(nm, nmPath, properties, QStringLiteral("Set"));
    // Set expects a variant as its value, hence the QDBusVariant around the bool.
    call << nm << QStringLiteral("WirelessEnabled") << QVariant::fromValue(QDBusVariant(on));
    // Shown at once; the manager's answer, or its silence, corrects it.
    if (m_wifi && *m_wifi != on) {
        // Only a known state is switched early; an empty one waits for the manager.
        m_wifi = on;
        Q_EMIT changed();
    }
    // Runs after success, error and timeout alike, so the state shown ends up as what the manager
    // reports.
    whenAnswered(m_system, call, this, [this](const QDBusMessage&) { refresh(); });
}

LinuxNetworkWatch::LinuxNetworkWatch(
    LinuxNetwork& network, QString root, std::function<void(NetworkPath)> handler, Scheduler* scheduler)
    : m_network(network)
    , m_root(std::move(root))
    , m_handler(std::move(handler))
    , m_scheduler(scheduler)
{
    connect(&m_network, &LinuxNetwork::changed, this, &LinuxNetworkWatch::report);
    if (m_network.followsLinks()) {
        connect(&m_network, &LinuxNetwork::linksUnfollowed, this, &LinuxNetworkWatch::startPolling);
    } else {
        startPolling();
    }
    // Queued, so the handler first runs from the event loop, when the caller already has the
    // watch.
    QMetaObject::invokeMethod(this, &LinuxNetworkWatch::refresh, Qt::QueuedConnection);
}

void LinuxNetworkWatch::startPolling()
{
    // Without the kernel's notices the links have no change signal. With the slack the tray's own
    // 5 s timer allows, the look shares its wake.
    if (m_scheduler) {
        if (!m_pollTimer) {
            // The slack is a tenth of the period, 0.5 s. An id of 0 stands for no timer, and the
            // check above keeps a repeated call from adding a second one.
            m_pollTimer = m_scheduler->every(pollSeconds, pollSeconds / 10, [this] { refresh(); });
        }
    } else if (!m_poll.isActive()) {
        m_poll.setInterval(int(pollSeconds * 1000));
        connect(&m_poll, &QTimer::timeout, this, &LinuxNetworkWatch::refresh, Qt::UniqueConnection);
        m_poll.start();
    }
}

LinuxNetworkWatch::~LinuxNetworkWatch()
{
    // The scheduler's callback holds this object's pointer, so it must be cancelled; m_poll stops
    // by itself as a member.
    if (m_pollTimer) {
        m_scheduler->cancel(m_pollTimer);
    }
}

void LinuxNetworkWatch::refresh()
{
    // The question returns before its answer, so the report below uses the previous one; a
    // different answer brings another report through changed().
    m_network.refresh();
    report();
}

void LinuxNetworkWatch::report()
{
    const auto managed = m_network.managerPath();
    const NetworkPath path = managed ? *managed : sysfsNetworkPath(m_root);
    // m_last is empty at first, so the first report reaches the handler even when offline. It is
    // stored before the call, so a report made from within the handler does not repeat the same
    // path.
    if (m_last != path) {
        m_last = path;
        m_handler(path);
    }
}

/*
 * Answers requests for the current place by running one round with the GeoClue service at a time.
 * The first waiting request starts a round: get a client from the manager, set its properties,
 * start it, then read the location object its signal names. Requests made meanwhile join that
 * round and share its answer. A location, a refusal or the time-out leads to finish, which stops
 * the client and moves the attempt counter on, so that late replies can be told apart.
 */
#include "geoclue_location.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cmath>

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString clientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString locationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// GeoClue's accuracy levels: country 1, city 4, neighbourhood 5, street 6, exact 8.
uint accuracyLevel(double metres)
{
    // Limits are inclusive and checked from the coarsest down: 3000 m gives 4, 2999 m gives 5, 100
    // m gives 6 and 99 m gives 8. Zero, negative and NaN values fail each comparison and also end
    // at 8.
    if (metres >= 100000) {
        return 1;
    }
    if (metres >= 3000) {
        return 4;
    }
    if (metres >= 1000) {
        return 5;
    }
    return metres >= 100 ? 6 : 8;
}

QDBusMessage call(
    const QString& path, const QString& interface, const QString& method, const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(GeoClueLocation::service, path, interface, method);
    message.setArguments(args);
    return message;
}

QDBusMessage propertySet(const QString& path, const QString& name, const QVariant& value)
{
    // Set takes its value as a D-Bus variant; passed bare, the value would go out with its own
    // type and not match the method's signature.
    return call(path, propertiesInterface, QStringLiteral("Set"),
        { clientInterface, name, QVariant::fromValue(QDBusVariant(value)) });
}

} // namespace

GeoClueLocation::GeoClueLocation(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

GeoClueLocation::~GeoClueLocation()
{
    // A client is held only during a round. Callbacks still waiting at this point are dropped
    // uncalled.
    if (!m_client.isEmpty()) {
        m_bus.call(call(m_client, clientInterface, QStringLiteral("Stop")), QDBus::NoBlock);
    }
}

void GeoClueLocation::requestOnce(double accuracyMetres, std::function<void(std::optional<Coordinate>)> done)
{
    m_waiting.push_back(std::move(done));
    // Only the request that finds the list empty starts a round, so the accuracy asked by those
    // that join it has no effect.
    if (m_waiting.size() == 1) {
        begin(accuracyMetres);
    }
}

void GeoClueLocation::begin(double accuracyMetres)
{
    if (!m_bus.isConnected()) {
        // Queued, so that done is not called from inside requestOnce; requests added before the
        // event loop runs share this answer.
        QMetaObject::invokeMethod(
            this, [this] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_timeout.start();
    // Copied into the reply handlers: if round 0 times out, finish makes the counter 1, and a
    // GetClient reply still carrying 0 is dropped.
    const quint64 attempt = m_attempt;
    auto* getClient = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call(managerPath, managerInterface, QStringLiteral("GetClient"))), this);
    connect(getClient, &QDBusPendingCallWatcher::finished, this,
        [this, accuracyMetres, attempt](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (attempt != m_attempt) {
                return; // given up meanwhile: the client is not started
            }
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError() || m_waiting.empty()) {
                finish(std::nullopt);
                return;
            }
            m_client = reply.value().path();
            // Only the service's own signals count: the match names its bus name.
            m_bus.connect(service, m_client, clientInterface, QStringLiteral("LocationUpdated"), this,
                SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
            // Both properties are sent ahead of Start, and messages on one connection keep their
            // order. Their replies are not awaited.
            m_bus.call(propertySet(m_client, QStringLiteral("DesktopId"), desktopId), QDBus::NoBlock);
            m_bus.call(propertySet(
                           m_client, QStringLiteral("RequestedAccuracyLevel"), accuracyLevel(accuracyMetres)),
                QDBus::NoBlock);
            auto* start = new QDBusPendingCallWatcher(
                m_bus.asyncCall(call(m_client, clientInterface, QStringLiteral("Start"))), this);
            connect(start, &QDBusPendingCallWatcher::finished, this,
                [this, attempt, client = m_client](QDBusPendingCallWatcher* s) {
                    s->deleteLater();
                    const bool refused = QDBusPendingReply<>(*s).isError();
                    if (attempt != m_attempt) {
                        // GeoClue lets a Start wait for the desktop's agent and ignores a Stop
                        // meanwhile: one that went through after the give-up is stopped now, unless
                        // a newer request uses the client (it stops it when it ends).
                        if (!refused && m_waiting.empty()) {
                            m_bus.call(call(client, clientInterface, QStringLiteral("Stop")), QDBus::NoBlock);
                        }
                        return;
                    }
                    // A Start that succeeds ends nothing: the round goes on until a usable
                    // location or the time-out.
                    if (refused) {
                        finish(std::nullopt); // refused: no permission, or location off
                    }
                });
        });
}

void GeoClueLocation::onLocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& newLocation)
{
    if (m_waiting.empty()) {
        return;
    }
    auto* read = new QDBusPendingCallWatcher(m_bus.asyncCall(call(newLocation.path(), propertiesInterface,
                                                 QStringLiteral("GetAll"), { locationInterface })),
        this);
    connect(read, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            return; // a later update, or the time-out, decides
        }
        const QVariantMap values = reply.value();
        const QVariant latitude = values.value(QStringLiteral("Latitude"));
        const QVariant longitude = values.value(QStringLiteral("Longitude"));
        const Coordinate place { latitude.toDouble(), longitude.toDouble() };
        if (latitude.typeId() != QMetaType::Double || longitude.typeId() != QMetaType::Double
            || !(std::fabs(place.latitude) <= 90) || !(std::fabs(place.longitude) <= 180)) {
            return;
        }
        finish(place);
    });
}

void GeoClueLocation::finish(std::optional<Coordinate> place)
{
    m_timeout.stop();
    ++m_attempt;
    if (!m_client.isEmpty()) {
        m_bus.disconnect(service, m_client, clientInterface, QStringLiteral("LocationUpdated"), this,
            SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
        m_bus.call(call(m_client, clientInterface, QStringLiteral("Stop")), QDBus::NoBlock);
        m_client.clear();
    }
    std::vector<std::function<void(std::optional<Coordinate>)>> waiting;
    // Emptied before the callbacks run: a done that calls requestOnce then finds an empty list and
    // starts a new round, and the vector being walked does not change under the loop.
    waiting.swap(m_waiting);
    for (const auto& done : waiting) {
        done(place);
    }
}

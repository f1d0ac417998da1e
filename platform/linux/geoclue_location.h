#pragma once

#include "platform/port/location.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>

#include <vector>

// The current place from GeoClue2 on the system bus: a client of the manager, started until its
// first location arrives (or the wait ends), then stopped. Without the service every request
// answers nothing.
class GeoClueLocation final : public QObject, public Location {
    Q_OBJECT
public:
    explicit GeoClueLocation(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 30000);
    ~GeoClueLocation() override;

    void requestOnce(double accuracyMetres, std::function<void(std::optional<Coordinate>)> done) override;

    static inline const QString service = QStringLiteral("org.freedesktop.GeoClue2");
    // What GeoClue knows this program as (its desktop file's name).
    static inline const QString desktopId = QStringLiteral("malvory");

private Q_SLOTS:
    void onLocationUpdated(const QDBusObjectPath& oldLocation, const QDBusObjectPath& newLocation);

private:
    void begin(double accuracyMetres);
    void finish(std::optional<Coordinate> place);

    QDBusConnection m_bus;
    QTimer m_timeout;
    QString m_client;
    // Each request's round with the service; an answer from an earlier one finds it ended.
    quint64 m_attempt = 0;
    std::vector<std::function<void(std::optional<Coordinate>)>> m_waiting;
};

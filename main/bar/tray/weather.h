#pragma once

#include "platform/port/http.h"
#include "platform/port/location.h"
#include "platform/port/scheduler.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The current weather beside the clock: the place (a typed city, else where this computer is), the
// Open-Meteo forecast for it every 30 minutes, and the three texts the tray shows.
class Weather {
public:
    // Posted on NotificationCenter::shared() after every new reading.
    static inline const QString updated = QStringLiteral("BrindlecapWeatherUpdated");

    // Where the requests go: the scheme and host (and port) of each service.
    struct Services {
        QUrl forecast;
        QUrl geocoding;
    };
    // Open-Meteo's forecast and geocoding services.
    static Services openMeteo();

    // Condition symbol name and localised text of a weather code.
    struct Condition {
        QString symbol;
        QString summary;
    };

    // One reading as the forecast service gave it.
    struct Reading {
        double temperature = 0;
        int code = 0;
        bool day = true;
    };

    static Weather& shared();

    // http and location may be null (nothing is fetched; no current place).
    Weather(Scheduler& scheduler, Http* http, Location* location, Services services = openMeteo(),
        double timeout = defaultTimeout);
    ~Weather();
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;

    void start();
    void refresh();

    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    QString summary() const { return m_summary; }
    std::optional<Coordinate> coords() const { return m_coords; }

    static Condition describe(int code, bool day);
    // The request for the current weather at a place.
    static QUrl forecastUrl(const QUrl& service, Coordinate place, bool fahrenheit);
    // The request for the first place of that name.
    static QUrl geocodingUrl(const QUrl& service, const QString& city);
    // A forecast reply; nothing unless it holds "current" with a number under "temperature_2m".
    static std::optional<Reading> parseForecast(const QByteArray& body);
    // A geocoding reply; nothing unless its first result has a valid latitude and longitude.
    static std::optional<Coordinate> parsePlace(const QByteArray& body);
    // The temperature as shown: rounded half away from zero, then "°"; nothing when out of range.
    static std::optional<QString> temperatureText(double temperature);

    // What the system's HTTP stack would wait for an answer before giving up.
    static constexpr double defaultTimeout = 60;
    static constexpr double refreshInterval = 1800;

private:
    void fetch();
    void request(const QUrl& url, std::function<void(const QByteArray&)> handle);
    void apply(const Reading& reading);

    Scheduler& m_scheduler;
    Http* m_http;
    Location* m_location;
    Services m_services;
    double m_timeout;
    QString m_text;
    QString m_symbol = QStringLiteral("cloud.sun");
    QString m_summary;
    std::optional<Coordinate> m_coords;
    std::optional<TimerId> m_timer;
    QList<HttpRequestId> m_requests;
    // Handlers that outlive this object see it expire and do nothing.
    std::shared_ptr<Weather*> m_self;
};

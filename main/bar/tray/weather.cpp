/*
 * Fetches the current weather and keeps it as three texts for the tray. A refresh settles the
 * place first (a typed city through geocoding, else known coordinates, else the location service),
 * then asks for the forecast there, parses it, stores the texts and posts the updated
 * notification. A step that fails ends that round and leaves the earlier texts standing until a
 * later refresh succeeds. Answers arrive through callbacks that may outlive the object, so they
 * reach it through a weak reference to m_self.
 */
#include "main/bar/tray/weather.h"
#include "main/core/shared_instance.h"

#include "main/core/localization.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "platform/port/platform.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

Weather& Weather::shared()
{
    return SharedInstance<Weather>::get("Weather");
}

Weather::Services Weather::openMeteo()
{
    return { QUrl(QStringLiteral("https://api.open-meteo.com")),
        QUrl(QStringLiteral("https://geocoding-api.open-meteo.com")) };
}

// m_self holds a pointer to this object in a shared cell. Callbacks keep only a weak reference to
// the cell, so they do not prolong its life and can tell when the object is gone.
Weather::Weather(Scheduler& scheduler, Http* http, Location* location, Services services, double timeout)
    : m_scheduler(scheduler)
    , m_http(http)
    , m_location(location)
    , m_services(std::move(services))
    , m_timeout(timeout)
    , m_self(std::make_shared<Weather*>(this))
{
}

Weather::~Weather()
{
    *m_self = nullptr;
    // Request timeouts that are still pending are not cancelled here; they find m_self gone and do
    // nothing.
    if (m_timer) {
        m_scheduler.cancel(*m_timer);
    }
    if (m_http) {
        for (HttpRequestId id : std::as_const(m_requests)) {
            m_http->cancel(id);
        }
    }
}

void Weather::start()
{
    if (m_timer) {
        return; // once per run
    }
    // Fetches at once, as the timer brings its first refresh only after a full interval.
    refresh();
    std::weak_ptr<Weather*> weak = m_self;
    m_timer = m_scheduler.every(refreshInterval, refreshInterval / 10, [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->refresh();
        }
    });
}

// With the setting off nothing is requested, and texts already fetched stay as they are. The timer
// keeps running, so switching the setting on takes effect at the next refresh at the latest.
void Weather::refresh()
{
    if (!Settings::weather()) {
        return;
    }
    QString city = Settings::weatherCity();
    // Only spaces and tabs at the ends go: " New York " becomes "New York". A name of nothing but
    // blanks ends up empty and counts as no city.
    while (!city.isEmpty() && (city.front() == u' ' || city.front() == u'\t')) {
        city.remove(0, 1);
    }
    while (!city.isEmpty() && (city.back() == u' ' || city.back() == u'\t')) {
        city.chop(1);
    }
    if (!city.isEmpty()) {
        // Geocoded again on every refresh: the same name may be meant for a new place.
        request(geocodingUrl(m_services.geocoding, city), [this](const QByteArray& body) {
            // If the name finds no place, no forecast is requested, and the former coordinates and
            // texts remain.
            if (const std::optional<Coordinate> place = parsePlace(body)) {
                m_coords = place;
                fetch();
            }
        });
        return;
    }
    // The location service is asked only while no coordinates are known.
    if (m_coords) {
        fetch();
        return;
    }
    if (!m_location) {
        return; // no location service: no weather until a city is typed
    }
    std::weak_ptr<Weather*> weak = m_self;
    // The answer may come after this object is destroyed, hence the weak reference. Without a
    // place nothing changes, and the next refresh asks again.
    m_location->requestOnce(3000, [weak](std::optional<Coordinate> place) {
        auto self = weak.lock();
        if (!self || !*self || !place) {
            return;
        }
        (*self)->m_coords = place;
        (*self)->fetch();
    });
}

void Weather::fetch()
{
    if (!m_coords) {
        return;
    }
    // The unit is read for each request, so a changed setting shows only after the next forecast
    // arrives. The handler may use this directly because request runs it only after finding the
    // object alive.
    request(
        forecastUrl(m_services.forecast, *m_coords, Settings::fahrenheit()), [this](const QByteArray& body) {
            if (const std::optional<Reading> reading = parseForecast(body)) {
                apply(*reading);
            }
        });
}

// Runs handle with the body of a successful answer; a failed, refused or late answer runs nothing.
void Weather::request(const QUrl& url, std::function<void(const QByteArray&)> handle)
{
    if (!m_http || !url.isValid()) {
        return;
    }
    std::weak_ptr<Weather*> weak = m_self;
    // Both callbacks need ids that exist only once get and after have returned, so they share
    // these cells, which are filled in afterwards.
    auto timeout = std::make_shared<TimerId>(0);
    auto requestId = std::make_shared<HttpRequestId>(0);
    *requestId
        = m_http->get(url, [weak, timeout, requestId, handle = std::move(handle)](const HttpReply& reply) {
              auto self = weak.lock();
              if (!self || !*self) {
                  return;
              }
              Weather* weather = *self;
              // Stops the timeout first, so that it cannot later act on a request that has already
              // finished.
              weather->m_scheduler.cancel(*timeout);
              weather->m_requests.removeOne(*requestId);
              // The handler runs last, when this request's records are cleared, because it may
              // start another request, as the geocoding handler does through fetch.
              if (reply.succeeded()) {
                  handle(reply.body);
              }
          });
    m_requests.append(*requestId);
    *timeout = m_scheduler.after(m_timeout, [weak, requestId] {
        // On timeout the request is cancelled and its id dropped. m_http cannot be null here,
        // since request returns early without one.
        auto self = weak.lock();
        if (self && *self) {
            (*self)->m_http->cancel(*requestId);
            (*self)->m_requests.removeOne(*requestId);
        }
    });
}

void Weather::apply(const Reading& reading)
{
    // The temperature is checked before anything is stored, so a reading that cannot be shown
    // leaves all three texts unchanged.
    const std::optional<QString> shown = temperatureText(reading.temperature);
    if (!shown) {
        return;
    }
    m_text = *shown;
    const Condition condition = describe(reading.code, reading.day);
    m_symbol = condition.symbol;
    m_summary = condition.summary;
    // Posted last, so that whoever reacts to it reads a text, symbol and summary from the same
    // reading.
    NotificationCenter::shared().post(updated);
}

// Maps the forecast's weather code to a symbol and text. The ranges do not overlap, so the order
// of the tests does not matter. Day or night changes the symbol only for codes 0 to 2. A code in
// none of the ranges, such as 58, gets a general symbol and an empty summary.
Weather::Condition Weather::describe(int code, bool day)
{
    const auto in = [code](int from, int to) { return code >= from && code <= to; };
    if (code == 0) {
        return { day ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.stars.fill"),
            L(QStringLiteral("Clear")) };
    }
    if (in(1, 2)) {
        return { day ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.moon.fill"),
            L(QStringLiteral("Partly cloudy")) };
    }
    if (code == 3) {
        return { QStringLiteral("cloud.fill"), L(QStringLiteral("Cloudy")) };
    }
    if (code == 45 || code == 48) {
        return { QStringLiteral("cloud.fog.fill"), L(QStringLiteral("Fog")) };
    }
    if (in(51, 57)) {
        return { QStringLiteral("cloud.drizzle.fill"), L(QStringLiteral("Drizzle")) };
    }
    // Codes 80 to 82 are rain showers and 85 and 86 snow showers, so each joins its steady form.
    if (in(61, 67) || in(80, 82)) {
        return { QStringLiteral("cloud.rain.fill"), L(QStringLiteral("Rain")) };
    }
    if (in(71, 77) || code == 85 || code == 86) {
        return { QStringLiteral("cloud.snow.fill"), L(QStringLiteral("Snow")) };
    }
    if (in(95, 99)) {
        return { QStringLiteral("cloud.bolt.rain.fill"), L(QStringLiteral("Thunderstorms")) };
    }
    return { QStringLiteral("cloud.sun.fill"), QString() };
}

namespace {

// Degrees with two decimals, whatever the user's locale ("52.52", never "52,52").
QString degrees(double value)
{
    return QString::number(value, 'f', 2);
}

// Works on a copy of the service address, so its scheme, host and port carry over. The query must
// already be percent-encoded: strict mode does not repair a stray "%".
QUrl withPathAndQuery(const QUrl& service, const QString& path, const QString& encodedQuery)
{
    QUrl url = service;
    url.setPath(path);
    url.setQuery(encodedQuery, QUrl::StrictMode);
    return url;
}

} // namespace

QUrl Weather::forecastUrl(const QUrl& service, Coordinate place, bool fahrenheit)
{
    // Two decimals are sent, so 52.5163 goes out as 52.52. The three values are filled in by one
    // arg call, so a value is never searched for place markers itself.
    const QString query = QStringLiteral("latitude=%1&longitude=%2&current=temperature_2m,weather_code,is_day"
                                         "&temperature_unit=%3")
                              .arg(degrees(place.latitude), degrees(place.longitude),
                                  fahrenheit ? QStringLiteral("fahrenheit") : QStringLiteral("celsius"));
    return withPathAndQuery(service, QStringLiteral("/v1/forecast"), query);
}

QUrl Weather::geocodingUrl(const QUrl& service, const QString& city)
{
    // Every byte but the unreserved ones escaped, so that "&", "=", "+" and "#" stay part of the name.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(city));
    // "São Paulo" gives "name=S%C3%A3o%20Paulo&count=1".
    return withPathAndQuery(
        service, QStringLiteral("/v1/search"), QStringLiteral("name=%1&count=1").arg(name));
}

std::optional<Weather::Reading> Weather::parseForecast(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Text that is not JSON gives a null document, which fails the first test.
    if (!document.isObject() || !document.object().value(QLatin1String("current")).isObject()) {
        return std::nullopt;
    }
    const QJsonObject current = document.object().value(QLatin1String("current")).toObject();
    const QJsonValue temperature = current.value(QLatin1String("temperature_2m"));
    if (!temperature.isDouble()) {
        return std::nullopt;
    }
    // Whole numbers only; anything else counts as missing.
    const auto integer = [](const QJsonValue& v) -> std::optional<int> {
        if (!v.isDouble()) {
            return std::nullopt;
        }
        const double d = v.toDouble();
        // The range is tested before the conversion because casting a double that int cannot hold
        // is undefined.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return int(d);
    };
    Reading reading;
    reading.temperature = temperature.toDouble();
    // A missing or fractional code becomes 0, which describe shows as clear; only the temperature
    // is required.
    reading.code = integer(current.value(QLatin1String("weather_code"))).value_or(0);
    const QJsonValue isDay = current.value(QLatin1String("is_day"));
    // Without a number it counts as day. With one, only 1 means day: 0 and 0.5 both give night.
    reading.day = !isDay.isDouble() || integer(isDay) == 1;
    return reading;
}

std::optional<Coordinate> Weather::parsePlace(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A broken document or a missing "results" comes out as an empty array, so the test below
    // covers those cases too.
    const QJsonArray results = document.object().value(QLatin1String("results")).toArray();
    if (results.isEmpty() || !results.first().isObject()) {
        return std::nullopt;
    }
    const QJsonObject first = results.first().toObject();
    const QJsonValue latitude = first.value(QLatin1String("latitude"));
    const QJsonValue longitude = first.value(QLatin1String("longitude"));
    if (!latitude.isDouble() || !longitude.isDouble()) {
        return std::nullopt;
    }
    const Coordinate place { latitude.toDouble(), longitude.toDouble() };
    // Written as "not within" rather than "beyond", so that NaN is refused as well. Exactly 90 and
    // 180 still pass.
    if (!(std::fabs(place.latitude) <= 90) || !(std::fabs(place.longitude) <= 180)) {
        return std::nullopt;
    }
    return place;
}

std::optional<QString> Weather::temperatureText(double temperature)
{
    const double rounded = std::round(temperature); // halves away from zero
    // Tested after rounding and before the cast, which is undefined outside int's range. 21.5
    // gives "22°", -2.5 gives "-3°", and -0.4 gives "0°" because the cast drops the sign of zero.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<int>::min()
        || rounded > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return QString::number(int(rounded)) + QStringLiteral("°");
}

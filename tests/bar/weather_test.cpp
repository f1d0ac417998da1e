/*
 * Drives the weather service end to end: a real HTTP client talks to a loopback server, while the
 * clock and the location are simulated. A typical test sets the city or place, routes a canned
 * answer, refreshes, pumps events until enough answers have arrived, then checks text, symbol,
 * requested URLs and notifications. Routes are set before the refresh that uses them. The answer
 * count is never reset within a test, so each wait names a running total, not a number of new
 * replies. The rule tests need no server and call the parsing and formatting functions directly.
 */
#include "loopback_http.h"
#include "main/bar/tray/weather.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "platform/linux/linux_http.h"
#include "platform/sim/sim_desktop.h"
#include "ui_watchdog.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// The real HTTP stack, counting what the service asked of it.
class CountingHttp final : public Http {
public:
    // networkModule: the module LinuxHttp loads; empty: the program's.
    explicit CountingHttp(QString networkModule = {})
        : m_http(std::move(networkModule))
    {
    }
    HttpRequestId get(const QUrl& url, std::function<void(const HttpReply&)> done) override
    {
        // Failed requests count as answers too, since the counter ignores status and error. The
        // count rises just before done runs, within the same callback. The lambda keeps this, so
        // the wrapper has to outlive its pending requests.
        return m_http.get(url, [this, done = std::move(done)](const HttpReply& reply) {
            ++answered;
            lastError = reply.error;
            done(reply);
        });
    }
    void cancel(HttpRequestId id) override
    {
        // Counts calls, whether or not the id still belongs to a running request.
        ++cancelled;
        m_http.cancel(id);
    }
    int answered = 0;
    int cancelled = 0;
    QString lastError;

private:
    LinuxHttp m_http;
};

// A comma-decimal locale for the C library and for Qt while it lives.
class CommaLocale {
public:
    CommaLocale()
    {
        // A null locale only queries the current setting. The result is copied into a string
        // because a later setlocale call may overwrite the buffer it points to.
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        m_previous = previous ? previous : "C";
        // Locale names differ between systems, so the plain name is tried second. If neither is
        // installed, the C library keeps its setting and only the Qt half below takes effect.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            std::setlocale(LC_NUMERIC, "de_DE");
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        QLocale::setDefault(m_qtPrevious);
    }

private:
    std::string m_previous;
    // A default-constructed QLocale is the current default, and members are initialised before the
    // constructor body, so this holds the locale from before setDefault.
    QLocale m_qtPrevious;
};

// Takes the bare fields of the "current" object and adds the braces around them:
// "temperature_2m":3 becomes {"latitude":52.52,"current":{"temperature_2m":3}}.
QByteArray forecast(const char* current)
{
    return QByteArray("{\"latitude\":52.52,\"current\":{") + current + "}}";
}

// Four decimals on purpose: the forecast request is expected to carry 52.52 and 13.38, which shows
// the rounding.
const QByteArray berlin = R"({"results":[{"name":"Berlin","latitude":52.5163,"longitude":13.3777}]})";

struct WeatherTest : ::testing::Test {
    SimDesktop sim;
    LoopbackHttp server;
    CountingHttp http;
    // Declared after the scheduler, server and HTTP client it is given, so it is destroyed before
    // them.
    std::unique_ptr<Weather> weather;
    int notifications = 0;
    // Kept for the destructor: the callback captures this, so it must be unregistered before the
    // fixture goes away.
    ObserverId observer;

    WeatherTest()
    {
        sim.install();
        // With the setting off, a refresh asks for nothing and the waits below would never be met.
        Settings::setWeather(true);
        // Both services share one base address, so the server tells geocoding from forecasts by
        // path alone.
        weather = std::make_unique<Weather>(
            sim.scheduler(), &http, &sim.location(), Weather::Services { server.base(), server.base() });
        observer = NotificationCenter::shared().observe(Weather::updated, [this] { ++notifications; });
    }
    ~WeatherTest() override { NotificationCenter::shared().removeObserver(observer); }

    // Refreshes and waits until the service has had n answers in all.
    bool refreshAndWait(int answers)
    {
        weather->refresh();
        // Two sources of progress are needed: the pump handles real network events, and runPending
        // runs what is due on the simulated scheduler.
        return pumpUntil([&] {
            sim.scheduler().runPending();
            return http.answered >= answers;
        });
    }
};

TEST_F(WeatherTest, TypedCityIsGeocodedThenItsWeatherShown)
{
    ASSERT_TRUE(server.listening());
    // The blanks around the name must be gone from the request, which is expected to read
    // name=Berlin.
    Settings::setWeatherCity(QStringLiteral(" \tBerlin "));
    Settings::setFahrenheit(false); // never set, it follows the locale of whatever ran before
    server.route(QStringLiteral("/v1/search"), { 200, berlin });
    server.route(QStringLiteral("/v1/forecast"),
        { 200, forecast(R"("temperature_2m":21.5,"weather_code":2,"is_day":0)") });

    // One answer from the geocoder and one from the forecast, which can only be asked for once the
    // coordinates are known.
    ASSERT_TRUE(refreshAndWait(2));

    EXPECT_EQ(server.targets(),
        QStringList({ QStringLiteral("/v1/search?name=Berlin&count=1"),
            QStringLiteral("/v1/forecast?latitude=52.52&longitude=13.38"
                           "&current=temperature_2m,weather_code,is_day&temperature_unit=celsius") }));
    EXPECT_EQ(weather->text(), QStringLiteral("22°"));
    EXPECT_EQ(weather->symbol(), QStringLiteral("cloud.moon.fill"));
    EXPECT_EQ(weather->summary(), QStringLiteral("Partly cloudy"));
    // Two replies but one notification: finding the coordinates alone announces nothing.
    EXPECT_EQ(notifications, 1);
    // A typed city takes the place of the location service, which is not consulted.
    EXPECT_EQ(sim.location().requests(), 0);
}

TEST_F(WeatherTest, RequestsAreWrittenTheSameWhateverTheLocale)
{
    // Must be in force before any URL is built: a number formatted by locale would come out as
    // 52,52 instead of 52.52.
    CommaLocale comma;
    struct Case {
        const char* name;
        Coordinate place;
        bool fahrenheit;
        const char* query;
    } cases[] = {
        { "north-east", { 52.5163, 13.3777 }, false,
            "latitude=52.52&longitude=13.38&current=temperature_2m,weather_code,is_day&temperature_unit="
            "celsius" },
        { "south-west, Fahrenheit", { -33.8688, -151.2093 }, true,
            "latitude=-33.87&longitude=-151.21&current=temperature_2m,weather_code,is_day"
            "&temperature_unit=fahrenheit" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url
            = Weather::forecastUrl(QUrl(QStringLiteral("https://api.open-meteo.com")), c.place, c.fahrenheit);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded),
            QStringLiteral("https://api.open-meteo.com/v1/forecast?") + QLatin1String(c.query));
    }

    // A city with spaces, "&", "+" and "=" reaches the server as one value, as typed.
    Settings::setWeatherCity(QStringLiteral("Stratford & Bow +1=Zürich"));
    Settings::setFahrenheit(true);
    server.route(
        QStringLiteral("/v1/search"), { 200, R"({"results":[{"latitude":51.5416,"longitude":-0.0042}]})" });
    server.route(QStringLiteral("/v1/forecast"), { 200, forecast(R"("temperature_2m":70.4)") });
    ASSERT_TRUE(refreshAndWait(2));
    ASSERT_EQ(server.targets().size(), 2);
    // Unescaped, "&" would end the value and "+" could be read as a space. The "ü" travels as its
    // two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(server.targets()[0],
        QStringLiteral("/v1/search?name=Stratford%20%26%20Bow%20%2B1%3DZ%C3%BCrich&count=1"));
    // -0.0042 rounds to zero at two decimals but keeps its sign, hence -0.00.
    EXPECT_EQ(server.targets()[1],
        QStringLiteral(
            "/v1/forecast?latitude=51.54&longitude=-0.00&current=temperature_2m,weather_code,is_day"
            "&temperature_unit=fahrenheit"));
    EXPECT_EQ(weather->text(), QStringLiteral("70°"));
}

// The rows sit mostly on the edges of each group, such as 51 and 57 or 61 and 67, with 68, 100 and
// -1 just outside. Fog is 45 and 48 but not 47 between them. An unknown code gets an empty summary
// and the same cloud symbol by day and by night.
TEST(WeatherRules, CodesGiveSymbolsAndTexts)
{
    struct Case {
        int code;
        bool day;
        const char* symbol;
        const char* summary;
    } cases[] = {
        { 0, true, "sun.max.fill", "Clear" },
        { 0, false, "moon.stars.fill", "Clear" },
        { 1, true, "cloud.sun.fill", "Partly cloudy" },
        { 2, false, "cloud.moon.fill", "Partly cloudy" },
        { 3, false, "cloud.fill", "Cloudy" },
        { 45, true, "cloud.fog.fill", "Fog" },
        { 48, false, "cloud.fog.fill", "Fog" },
        { 51, true, "cloud.drizzle.fill", "Drizzle" },
        { 57, true, "cloud.drizzle.fill", "Drizzle" },
        { 61, true, "cloud.rain.fill", "Rain" },
        { 67, false, "cloud.rain.fill", "Rain" },
        { 80, true, "cloud.rain.fill", "Rain" },
        { 82, true, "cloud.rain.fill", "Rain" },
        { 71, true, "cloud.snow.fill", "Snow" },
        { 77, true, "cloud.snow.fill", "Snow" },
        { 85, true, "cloud.snow.fill", "Snow" },
        { 86, false, "cloud.snow.fill", "Snow" },
        { 95, true, "cloud.bolt.rain.fill", "Thunderstorms" },
        { 99, false, "cloud.bolt.rain.fill", "Thunderstorms" },
        { 47, true, "cloud.sun.fill", "" },
        { 68, false, "cloud.sun.fill", "" },
        { 100, true, "cloud.sun.fill", "" },
        { -1, true, "cloud.sun.fill", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.day ? " by day" : " by night"));
        const Weather::Condition condition = Weather::describe(c.code, c.day);
        EXPECT_EQ(condition.symbol, QLatin1String(c.symbol));
        EXPECT_EQ(condition.summary, QString::fromUtf8(c.summary));
    }
}

// -0.5 becomes -1, while -0.4 becomes a plain 0 with no minus sign. Infinity and NaN give no text
// at all, and neither does 1e12, so being finite is not enough: the value must also be in range.
TEST(WeatherRules, TemperaturesRoundHalvesAwayFromZero)
{
    struct Case {
        double temperature;
        std::optional<QString> shown;
    } cases[] = {
        { 21.5, QStringLiteral("22°") },
        { 0.5, QStringLiteral("1°") },
        { -0.5, QStringLiteral("-1°") },
        { 0.4, QStringLiteral("0°") },
        { -0.4, QStringLiteral("0°") },
        { -12.49, QStringLiteral("-12°") },
        { 1e12, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { std::nan(""), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.temperature));
        EXPECT_EQ(Weather::temperatureText(c.temperature), c.shown);
    }
}

TEST(WeatherRules, MissingCodeIsClearAndMissingDayFlagIsDay)
{
    const auto reading = Weather::parseForecast(forecast(R"("temperature_2m":3)"));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->code, 0);
    EXPECT_TRUE(reading->day);
    // A code of the wrong type counts as missing and falls back to 0. Temperature is stricter: as
    // text, it makes the whole reply unusable.
    const auto night
        = Weather::parseForecast(forecast(R"("temperature_2m":3,"weather_code":"x","is_day":0)"));
    ASSERT_TRUE(night);
    EXPECT_EQ(night->code, 0);
    EXPECT_FALSE(night->day);
    EXPECT_EQ(Weather::describe(reading->code, reading->day).symbol, QStringLiteral("sun.max.fill"));
}

// A malformed, partial, refused or late reply keeps what the tray shows and announces nothing.
TEST_F(WeatherTest, BadRepliesKeepThePreviousReading)
{
    // With the place taken from the location service there is no geocoding, so each refresh costs
    // one answer instead of two.
    sim.location().setPlace(Coordinate { 48.8566, 2.3522 });
    server.route(
        QStringLiteral("/v1/forecast"), { 200, forecast(R"("temperature_2m":10.2,"weather_code":61)") });
    ASSERT_TRUE(refreshAndWait(1));
    ASSERT_EQ(weather->text(), QStringLiteral("10°"));
    ASSERT_EQ(notifications, 1);

    // Several of these carry 30 as the temperature, so a reply wrongly accepted would show up as a
    // changed text.
    struct Case {
        const char* name;
        LoopbackHttp::Answer answer;
    } cases[] = {
        { "malformed JSON", { 200, "{\"current\":{\"temperature_2m\":" } },
        { "HTTP 500 with a reading", { 500, forecast(R"("temperature_2m":30)") } },
        { "no temperature", { 200, forecast(R"("weather_code":3)") } },
        { "temperature as text", { 200, forecast(R"("temperature_2m":"30")") } },
        { "no current", { 200, R"({"hourly":{}})" } },
        { "not an object", { 200, "[1,2]" } },
        { "temperature out of range", { 200, forecast(R"("temperature_2m":1e300)") } },
    };
    // Starts at 1 for the good reply above and is raised before each wait, so the seven cases wait
    // for totals 2 to 8.
    int answers = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(QStringLiteral("/v1/forecast"), c.answer);
        ASSERT_TRUE(refreshAndWait(++answers));
        EXPECT_EQ(weather->text(), QStringLiteral("10°"));
        EXPECT_EQ(weather->symbol(), QStringLiteral("cloud.rain.fill"));
        EXPECT_EQ(notifications, 1);
    }

    // No answer at all: given up after the time-out, on the virtual clock; the reading stays.
    server.route(QStringLiteral("/v1/forecast"), { 200, {}, true });
    const int asked = int(server.targets().size());
    weather->refresh();
    // No answer will come to count, so the wait is for the request to reach the server. Only then
    // is the clock moved.
    ASSERT_TRUE(pumpUntil([&] { return server.targets().size() > asked; }));
    // Stops one step short of the time-out, then takes that step, which pins the cancellation to
    // the exact moment.
    sim.scheduler().advance(Weather::defaultTimeout - 1);
    EXPECT_EQ(http.cancelled, 0);
    sim.scheduler().advance(1);
    EXPECT_EQ(http.cancelled, 1);
    EXPECT_EQ(weather->text(), QStringLiteral("10°"));

    // And the next refresh is answered as usual.
    server.route(QStringLiteral("/v1/forecast"), { 200, forecast(R"("temperature_2m":-0.5,"is_day":0)") });
    // The abandoned request added nothing to the count, so the total to wait for is 8 + 1 = 9.
    ASSERT_TRUE(refreshAndWait(answers + 1));
    EXPECT_EQ(weather->text(), QStringLiteral("-1°"));
    // The reply has no code, which reads as clear, and is_day is 0, so the night symbol is due.
    // The rain symbol of the old reading must not linger.
    EXPECT_EQ(weather->symbol(), QStringLiteral("moon.stars.fill"));
    EXPECT_EQ(notifications, 2);
}

TEST_F(WeatherTest, CurrentPlaceIsAskedOnceAndRefreshedEveryHalfHour)
{
    sim.location().setPlace(Coordinate { 40.7128, -74.006 });
    server.route(QStringLiteral("/v1/forecast"), { 200, forecast(R"("temperature_2m":5)") });
    // No explicit refresh follows: start alone has to bring the first reading.
    weather->start();
    ASSERT_TRUE(pumpUntil([&] {
        sim.scheduler().runPending();
        return http.answered >= 1;
    }));
    EXPECT_EQ(weather->text(), QStringLiteral("5°"));

    server.route(QStringLiteral("/v1/forecast"), { 200, forecast(R"("temperature_2m":7)") });
    // Moves virtual time by one whole interval, so the periodic refresh falls due without real
    // waiting.
    sim.scheduler().advance(Weather::refreshInterval);
    ASSERT_TRUE(pumpUntil([&] { return http.answered >= 2; }));
    EXPECT_EQ(weather->text(), QStringLiteral("7°"));
    // Two forecasts, one location request: the place found first is reused.
    EXPECT_EQ(sim.location().requests(), 1);
    EXPECT_TRUE(
        server.targets().last().startsWith(QLatin1String("/v1/forecast?latitude=40.71&longitude=-74.01&")));
}

TEST_F(WeatherTest, NothingIsAskedWhileOffOrWithoutAPlace)
{
    // A place and a city are both available here, so only the switch can explain the silence.
    sim.location().setPlace(Coordinate { 1, 2 });
    Settings::setWeather(false);
    Settings::setWeatherCity(QStringLiteral("Berlin"));
    weather->refresh();
    // Gives deferred work a chance to run, so the zero below is not just a matter of checking too
    // early.
    sim.scheduler().runPending();
    EXPECT_EQ(sim.location().requests(), 0);

    // On, a city of only spaces, no location service: no place, so no request.
    Settings::setWeather(true);
    Settings::setWeatherCity(QStringLiteral("  \t "));
    // A second service with no location source, sharing the fixture's HTTP client, so its answers
    // land in the same counter.
    Weather noLocation(sim.scheduler(), &http, nullptr, Weather::Services { server.base(), server.base() });
    noLocation.refresh();
    sim.scheduler().runPending();

    // A city unknown to the geocoder leaves the place unknown.
    Settings::setWeatherCity(QStringLiteral("Nowhere"));
    server.route(QStringLiteral("/v1/search"), { 200, R"({"generationtime_ms":0.3})" });
    noLocation.refresh();
    ASSERT_TRUE(pumpUntil([&] { return http.answered >= 1; }));
    EXPECT_FALSE(noLocation.coords());
    // The full list of requests also covers the steps above: neither the switched-off refresh nor
    // the blank city sent anything.
    EXPECT_EQ(server.targets(), QStringList({ QStringLiteral("/v1/search?name=Nowhere&count=1") }));
    EXPECT_EQ(noLocation.text(), QString());
    EXPECT_EQ(notifications, 0);
}

// Qt Network's machinery is made at the first request, not with the service, and then answers.
TEST_F(WeatherTest, NetworkStackIsMadeAtTheFirstRequest)
{
    LinuxHttp lazy;
    EXPECT_EQ(lazy.findChild<QNetworkAccessManager*>(), nullptr);
    server.route(QStringLiteral("/first"), { 200, "hello" });
    // Empty until the callback runs, which keeps "not answered yet" apart from an answer with an
    // empty body.
    std::optional<HttpReply> answer;
    lazy.get(
        QUrl(server.base().toString() + QStringLiteral("/first")), [&](const HttpReply& r) { answer = r; });
    // Checked before any events are pumped, so the manager has to be created within the get call
    // itself.
    EXPECT_NE(lazy.findChild<QNetworkAccessManager*>(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, QByteArray("hello"));
}

// Without the network module the tray shows no weather and announces nothing, the bar stays
// responsive, and every refresh asks again (the module may be back).
TEST(WeatherWithoutNetwork, ShowsNoWeatherAndAsksAgainLater)
{
    SimDesktop sim;
    sim.install();
    Settings::setWeather(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LoopbackHttp server;
    // The path lies in a fresh, empty directory, so there is no file to load and every request
    // fails.
    CountingHttp http(dir.filePath(QStringLiteral("libmalvory-network.so")));
    Weather weather(
        sim.scheduler(), &http, &sim.location(), Weather::Services { server.base(), server.base() });
    int notifications = 0;
    const ObserverId observer
        = NotificationCenter::shared().observe(Weather::updated, [&] { ++notifications; });
    sim.location().setPlace(Coordinate { 48.8566, 2.3522 });
    UiWatchdog dog;
    // A failed load still arrives as a reply, so it can be waited for like any other. The second
    // round shows that the first failure does not stop later attempts.
    for (int answers = 1; answers <= 2; ++answers) {
        weather.refresh();
        ASSERT_TRUE(pumpUntil([&] {
            sim.scheduler().runPending();
            return http.answered >= answers;
        }));
    }
    NotificationCenter::shared().removeObserver(observer);
    EXPECT_TRUE(http.lastError.startsWith(QStringLiteral("Malvory's network module could not be loaded: ")))
        << http.lastError.toStdString();
    EXPECT_EQ(weather.text(), QString());
    EXPECT_EQ(notifications, 0);
    // The failure comes before anything is sent, so the server sees no request even though two
    // answers were counted.
    EXPECT_TRUE(server.targets().isEmpty());
}

} // namespace

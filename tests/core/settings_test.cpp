/*
 * Checks how Settings turns stored values into typed ones and back, with a simulated store, a fake
 * login-item service and a fake log in the platform's place. The fixture installs them with
 * setPlatform before a test runs, so what Settings writes ends up in defaults, loginItems or log,
 * where the test looks for it. One table holds a getter, a setter, a default and another value for
 * each setting it lists, and the broad tests walk through it. Further tables feed in unusual
 * stored values to cover limits, conversions and colours. The conversion tests need no platform,
 * because the readers take the value as an argument.
 */
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "platform/port/login_items.h"
#include "platform/port/platform.h"
#include "platform/port/system_log.h"
#include "platform/sim/sim_settings_store.h"

#include <QLocale>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The login-item service as a test drives it: a status, and a failure it can be told to give.
class FakeLoginItems : public LoginItems {
public:
    Status status() override { return current; }
    bool registerMainApp(QString* error) override { return change(Status::Enabled, error); }
    bool unregisterMainApp(QString* error) override { return change(Status::NotRegistered, error); }

    // Tests also set this directly, to play a status that the two methods above never lead to,
    // such as RequiresApproval.
    Status current = Status::NotRegistered;
    QString failure; // non-empty: every change fails with this description
    // Failed attempts count too, so an unchanged number shows that the service was not asked at
    // all.
    int changes = 0;

private:
    // The attempt is counted first. With failure set, the text goes to error, which must then
    // point to a text, and current keeps its old status.
    bool change(Status to, QString* error)
    {
        ++changes;
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        current = to;
        return true;
    }
};

class FakeLog : public SystemLog {
public:
    void log(const QString& line) override { lines.append(line); }
    // Kept in order of arrival, so a test can compare the whole log or require that it is empty.
    QStringList lines;
};

// GoogleTest makes a new object of this class for each test, so no stored value, login status or
// log line carries over. The platform holds only pointers to the fakes; TearDown takes it out of
// use before they are destroyed.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // There may be no platform installed yet, and platform() is asked only if there is one.
        // Null then stands for none and is handed back in TearDown.
        m_previous = hasPlatform() ? &platform() : nullptr;
        // A QLocale made without arguments copies the current default, so this has to come before
        // setDefault below.
        m_locale = QLocale();
        m_platform.defaults = &defaults;
        m_platform.loginItems = &loginItems;
        m_platform.log = &log;
        setPlatform(&m_platform);
        // A metric locale unless a test says otherwise: fahrenheit then defaults to off.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        setPlatform(m_previous);
        QLocale::setDefault(m_locale);
    }

    SimSettingsStore defaults;
    FakeLoginItems loginItems;
    FakeLog log;

private:
    Platform m_platform;
    Platform* m_previous = nullptr;
    QLocale m_locale;
};

// Used for failure messages. A colour is spelled out channel by channel and a list is joined,
// since a plain toString would not show the fractions of a colour or a list of several texts.
QString describe(const QVariant& v)
{
    if (v.typeId() == QMetaType::QColor) {
        const QColor c = v.value<QColor>();
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(c.redF())
            .arg(c.greenF())
            .arg(c.blueF())
            .arg(c.alphaF());
    }
    if (v.typeId() == QMetaType::QStringList) {
        return QLatin1Char('[') + v.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return v.toString();
}

// Every setting through its own getter and setter, with its default and a value other than the
// default that lies within its limits.
struct Row {
    // Must be the name that Settings::setting knows, because the key to expect in the store is
    // looked up with it.
    const char* name;
    // Getter and setter work on QVariant, which lets settings of different types share one list
    // and one loop.
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set; // empty: not stored in the defaults
    QVariant byDefault;
    QVariant other;
};

// T is deduced from the getter and from both values, so these must agree exactly: a double setting
// needs 44.0, as 44 would not compile. The setter has its own A because it may take a reference
// where the getter returns a value.
template <typename T, typename A>
Row row(const char* name, T (*get)(), void (*set)(A), const T& byDefault, const T& other)
{
    return Row { name, [get] { return QVariant::fromValue(get()); },
        [set](const QVariant& v) { set(v.value<T>()); }, QVariant::fromValue(byDefault),
        QVariant::fromValue(other) };
}

// The getter's name is the row's name, so that a row cannot test another setting's accessors.
#define ROW(n, N, ...) row(#n, Settings::n, Settings::set##N, __VA_ARGS__)

// The list is built on the first call and then shared, so no colours or texts are made before main
// runs. The openAtLogin row is written out by hand with an empty setter, because its value lives
// in the login-item service; tests that write to the store have to skip it.
const QList<Row>& rows()
{
    static const QList<Row> all = {
        ROW(barHeight, BarHeight, 44.0, 40.0),
        ROW(smallBar, SmallBar, false, true),
        ROW(iconSize, IconSize, 30.0, 24.0),
        ROW(opacity, Opacity, 1.0, 0.5),
        ROW(barColor, BarColor, QColor(Qt::black), QColor::fromRgbF(0.25f, 0.5f, 0.75f)),
        ROW(colorStrength, ColorStrength, 0.0, 0.75),
        ROW(showTitles, ShowTitles, false, true),
        ROW(allMonitors, AllMonitors, true, false),
        ROW(showMeters, ShowMeters, true, false),
        ROW(malvorLogo, MalvorLogo, true, false),
        ROW(groupByApp, GroupByApp, true, false),
        ROW(previews, Previews, true, false),
        ROW(clickList, ClickList, true, false),
        ROW(badges, Badges, true, false),
        ROW(confirmQuit, ConfirmQuit, true, false),
        ROW(attentionFlash, AttentionFlash, true, false),
        ROW(windowCount, WindowCount, true, false),
        ROW(showDesktop, ShowDesktop, true, false),
        ROW(oneDesktop, OneDesktop, false, true),
        ROW(keepAboveBar, KeepAboveBar, true, false),
        ROW(snapping, Snapping, true, false),
        ROW(snapAssist, SnapAssist, true, false),
        ROW(wheelZoom, WheelZoom, true, false),
        ROW(windowsWheel, WindowsWheel, false, true),
        ROW(mouseSideButtons, MouseSideButtons, false, true),
        ROW(screenshotCopy, ScreenshotCopy, true, false),
        ROW(screenshotShrink, ScreenshotShrink, false, true),
        ROW(screenshotMarkup, ScreenshotMarkup, false, true),
        Row { "openAtLogin", [] { return QVariant(Settings::openAtLogin()); }, nullptr, QVariant(false),
            QVariant() },
        ROW(trayScreenshot, TrayScreenshot, true, false),
        ROW(trayWifi, TrayWifi, true, false),
        ROW(trayVolume, TrayVolume, true, false),
        ROW(trayBattery, TrayBattery, true, false),
        ROW(altTab, AltTab, true, false),
        ROW(winD, WinD, true, false),
        ROW(fileCut, FileCut, true, false),
        ROW(clipboardHistory, ClipboardHistory, true, false),
        ROW(typingKeys, TypingKeys, true, false),
        ROW(fileManagerKeys, FileManagerKeys, true, false),
        ROW(addressBar, AddressBar, false, true),
        ROW(winShortcuts, WinShortcuts, true, false),
        ROW(shakeMinimize, ShakeMinimize, true, false),
        ROW(titleBarAction, TitleBarAction, 0, 2),
        ROW(snapLayouts, SnapLayouts, true, false),
        ROW(jumpLists, JumpLists, true, false),
        ROW(volumeScroll, VolumeScroll, true, false),
        ROW(weather, Weather, false, true),
        ROW(weatherCity, WeatherCity, QString(), u"Zürich"_s),
        ROW(fahrenheit, Fahrenheit, false, true), // metric locale in the fixture
        ROW(fileManagerAsFolder, FileManagerAsFolder, false, true),
        ROW(fileManagerColor, FileManagerColor, QColor::fromRgbF(1.0f, 0.8f, 0.15f),
            QColor::fromRgbF(0.25f, 0.5f, 0.75f)),
        ROW(awakeButton, AwakeButton, false, true),
        ROW(clockSecondZone, ClockSecondZone, false, true),
        ROW(secondZone, SecondZone, QString(), u"Zürich"_s),
        ROW(centerIcons, CenterIcons, false, true),
        ROW(autoHide, AutoHide, false, true),
        ROW(barTop, BarTop, false, true),
        ROW(winNumbers, WinNumbers, false, true),
        ROW(middleClick, MiddleClick, false, true),
        ROW(taskView, TaskView, false, true),
        ROW(searchBox, SearchBox, false, true),
        ROW(startRecent, StartRecent, false, true),
        ROW(calculator, Calculator, true, false),
        ROW(quickSettings, QuickSettings, false, true),
        ROW(startPins, StartPins, QStringList(),
            QStringList { u"/Applications/Mail.app"_s, u"/Applications/Notes.app"_s }),
        ROW(runDialog, RunDialog, true, false),
        ROW(startWebSearch, StartWebSearch, true, false),
        ROW(dragHover, DragHover, true, false),
        ROW(workspaces, Workspaces, true, false),
        ROW(taskManager, TaskManager, true, false),
        ROW(searchEngine, SearchEngine, 0, 2),
        // A PC keyboard's Win key is the Win key while no layout is stored; a stored one stays.
        ROW(keyLayout, KeyLayout, 2, 0),
        ROW(winKeyStart, WinKeyStart, true, false),
        ROW(appOrder, AppOrder, QStringList(),
            QStringList { u"/Applications/Mail.app"_s, u"/Applications/Notes.app"_s }),
    };
    return all;
}

} // namespace

TEST_F(SettingsTest, EmptyDomainReadsEveryDefault)
{
    for (const Row& r : rows()) {
        const QVariant got = r.get();
        EXPECT_TRUE(got == r.byDefault) << r.name << ": " << qPrintable(describe(got)) << " instead of "
                                        << qPrintable(describe(r.byDefault));
    }
    // A default written on reading would look like the user's choice from then on, and one that
    // follows the locale, like fahrenheit, would be frozen.
    EXPECT_EQ(defaults.writes(), 0) << "reading wrote to the domain";
}

TEST_F(SettingsTest, EverySetterStoresUnderItsKeyAndReadsBack)
{
    for (const Row& r : rows()) {
        // Calling an empty std::function would throw, so the row without a setter is passed over.
        if (!r.set) {
            continue;
        }
        // A setting's key can differ from its name: fileManagerColor is stored under finderColor.
        const Settings::Setting* entry = Settings::setting(QString::fromLatin1(r.name));
        ASSERT_NE(entry, nullptr) << r.name;
        // Emptied for each row, so that the check of the keys below sees the work of this one
        // setter.
        defaults.replaceAll({});
        r.set(r.other);
        const QVariant got = r.get();
        EXPECT_TRUE(got == r.other) << r.name << ": " << qPrintable(describe(got)) << " instead of "
                                    << qPrintable(describe(r.other));
        // The whole list of keys is compared, so a setter that wrote a second key as well would
        // fail here.
        EXPECT_EQ(defaults.dictionary().keys(), QStringList { entry->key }) << r.name;
    }
}

TEST_F(SettingsTest, StoredTypesFollowTheKind)
{
    using T = plist::Value::Type;
    Settings::setBarTop(true);
    Settings::setTitleBarAction(1);
    // A whole number, yet it has to be stored as Real: the type follows the setting and not the
    // value.
    Settings::setBarHeight(50);
    Settings::setWeatherCity(u"Oslo"_s);
    Settings::setStartPins({ u"/Applications/Mail.app"_s });
    Settings::setFahrenheit(true);
    EXPECT_EQ(defaults.object(u"barTop"_s)->type(), T::Bool);
    EXPECT_EQ(defaults.object(u"titleBarAction"_s)->type(), T::Integer);
    EXPECT_EQ(defaults.object(u"barHeight"_s)->type(), T::Real);
    EXPECT_EQ(defaults.object(u"weatherCity"_s)->type(), T::String);
    EXPECT_EQ(defaults.object(u"startPins"_s)->type(), T::Array);
    EXPECT_EQ(defaults.object(u"fahrenheit"_s)->type(), T::Bool);
}

TEST_F(SettingsTest, WritingAnySettingPostsNoNotification)
{
    int posted = 0;
    // The shared center outlives this test and the callback refers to a local variable, so the
    // observer has to be removed again before the test ends.
    const ObserverId id = NotificationCenter::shared().observe(Settings::changed, [&] { ++posted; });
    for (const Row& r : rows()) {
        if (r.set) {
            r.set(r.other);
        }
    }
    // The table has no setter for this one, so it is called by hand.
    Settings::setOpenAtLogin(true);
    NotificationCenter::shared().removeObserver(id);
    EXPECT_EQ(posted, 0);
    // The text itself is pinned as well: code that observes the name by its spelling would no
    // longer be reached if it changed.
    EXPECT_EQ(Settings::changed, u"BrindlecapSettingsChanged"_s);
}

namespace {
struct NumberCase {
    const char* setting;
    // Without a value the key stays absent, which gives the default; a stored 0 would be held to
    // the limits instead.
    std::optional<plist::Value> stored;
    bool smallBar;
    double expected;
};
} // namespace

TEST_F(SettingsTest, NumbersKeepTheirLimitsOnReading)
{
    // A number outside the limits reads as the nearer end: 100 gives 64 and 10 gives 32. NaN and
    // the infinities give the default, 44, and not an end. Values of other types are converted
    // first and limited afterwards, so data, which reads as 0, ends at 32 and not at the default,
    // while "48.5 points" gives its leading number. With smallBar the height is 32, whether 50 is
    // stored or nothing. colorStrength has no limits, but NaN still falls back to its default.
    const QList<NumberCase> cases = {
        { "barHeight", 100.0, false, 64 },
        { "barHeight", 10.0, false, 32 },
        { "barHeight", 50.0, false, 50 },
        { "barHeight", notANumber, false, 44 },
        { "barHeight", infinity, false, 44 },
        { "barHeight", -infinity, false, 44 },
        { "barHeight", 50.0, true, 32 },
        { "barHeight", std::nullopt, true, 32 },
        { "barHeight", plist::Value(u"48.5 points"_s), false, 48.5 },
        { "barHeight", plist::Value(qint64(40)), false, 40 },
        { "barHeight", plist::Value(true), false, 32 }, // a Bool reads as 1
        { "barHeight", plist::Value(QByteArray("50")), false, 32 }, // data reads as 0
        { "iconSize", 50.0, false, 44 },
        { "iconSize", 5.0, false, 18 },
        { "iconSize", 36.0, true, 20 },
        { "iconSize", notANumber, false, 30 },
        { "opacity", 0.0, false, 0.3 },
        { "opacity", 2.0, false, 1 },
        { "opacity", 0.6, false, 0.6 },
        { "colorStrength", 5.0, false, 5 },
        { "colorStrength", -2.0, false, -2 },
        { "colorStrength", notANumber, false, 0 },
    };
    for (const NumberCase& c : cases) {
        defaults.replaceAll({});
        if (c.stored) {
            // Written straight to the store, past the setter, so that types the setter would not
            // write can be tried. For these settings the name is also the key.
            defaults.set(QString::fromLatin1(c.setting), *c.stored);
        }
        if (c.smallBar) {
            // Has to come after replaceAll, which would remove it again.
            Settings::setSmallBar(true);
        }
        // A name that matches none of the first three is read as colorStrength, so a further
        // setting in the table needs its own branch here.
        const double got = QString::fromLatin1(c.setting) == u"barHeight" ? Settings::barHeight()
            : QString::fromLatin1(c.setting) == u"iconSize"               ? Settings::iconSize()
            : QString::fromLatin1(c.setting) == u"opacity"                ? Settings::opacity()
                                                                          : Settings::colorStrength();
        EXPECT_DOUBLE_EQ(got, c.expected)
            << c.setting << " stored " << (c.stored ? qPrintable(Settings::readString(*c.stored)) : "nothing")
            << (c.smallBar ? " with smallBar" : "");
    }
}

TEST_F(SettingsTest, SettersStoreNumbersUnlimited)
{
    Settings::setBarHeight(100);
    // The limits belong to reading: the store keeps the 100 that was set, and both getters give
    // 64.
    EXPECT_EQ(defaults.object(u"barHeight"_s), plist::Value(100.0));
    EXPECT_EQ(Settings::barHeight(), 64);
    EXPECT_EQ(barHeight(), 64);
}

TEST_F(SettingsTest, TopLevelBarHeightFollowsTheSetting)
{
    EXPECT_EQ(barHeight(), 44);
    Settings::setBarHeight(36);
    EXPECT_EQ(barHeight(), 36);
    Settings::setSmallBar(true);
    // The small bar's height wins over the 36 set just before.
    EXPECT_EQ(barHeight(), 32);
}

namespace {
// One stored value and what each reader makes of it.
struct ConversionCase {
    // The row's values become a plist::Value of their own type, which is why whole numbers are
    // written as qint64.
    plist::Value stored;
    bool asBool;
    int asInt;
    double asDouble;
    QString asString;
    QStringList asList;
};
} // namespace

TEST(SettingsConversion, StoredValuesReadAsAnotherType)
{
    const QDateTime date(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // To an integer, a real is cut toward zero (-3.7 gives -3), too large a number stops at the
    // largest int, and NaN gives 0. Text is read from its start as far as it makes a number:
    // "2abc" is 2, and "1e3" is 1 as an integer but 1000 as a double. As a Bool, text is on for
    // yes or true in either case, or for a leading whole number other than 0, so "0.5x" is off
    // although the real 0.5 is on. A list is all or nothing: one number among the texts empties
    // it.
    const QList<ConversionCase> cases = {
        { true, true, 1, 1, {}, {} },
        { false, false, 0, 0, {}, {} },
        { qint64(0), false, 0, 0, u"0"_s, {} },
        { qint64(7), true, 7, 7, u"7"_s, {} },
        { qint64(-3), true, -3, -3, u"-3"_s, {} },
        { qint64(5000000000), true, std::numeric_limits<int>::max(), 5e9, u"5000000000"_s, {} },
        { 0.0, false, 0, 0, u"0"_s, {} },
        { 0.5, true, 0, 0.5, u"0.5"_s, {} },
        { 3.7, true, 3, 3.7, u"3.7"_s, {} },
        { -3.7, true, -3, -3.7, u"-3.7"_s, {} },
        { 2.0, true, 2, 2, u"2"_s, {} },
        { 1e12, true, std::numeric_limits<int>::max(), 1e12, u"1e+12"_s, {} },
        { notANumber, false, 0, notANumber, u"nan"_s, {} },
        { u"YES"_s, true, 0, 0, u"YES"_s, {} },
        { u"yes"_s, true, 0, 0, u"yes"_s, {} },
        { u"True"_s, true, 0, 0, u"True"_s, {} },
        { u"no"_s, false, 0, 0, u"no"_s, {} },
        { u"false"_s, false, 0, 0, u"false"_s, {} },
        { u"yes please"_s, false, 0, 0, u"yes please"_s, {} },
        { u"1"_s, true, 1, 1, u"1"_s, {} },
        { u"0"_s, false, 0, 0, u"0"_s, {} },
        { u"2abc"_s, true, 2, 2, u"2abc"_s, {} },
        { u"  42"_s, true, 42, 42, u"  42"_s, {} },
        { u"-1"_s, true, -1, -1, u"-1"_s, {} },
        { u"+8"_s, true, 8, 8, u"+8"_s, {} },
        { u"3.7"_s, true, 3, 3.7, u"3.7"_s, {} },
        { u"0.5x"_s, false, 0, 0.5, u"0.5x"_s, {} },
        { u".5"_s, false, 0, 0.5, u".5"_s, {} },
        { u"1e3"_s, true, 1, 1000, u"1e3"_s, {} },
        { u"0,5"_s, false, 0, 0, u"0,5"_s, {} }, // the C locale's decimal point only
        { u"99999999999"_s, true, std::numeric_limits<int>::max(), 99999999999.0, u"99999999999"_s, {} },
        { u"abc"_s, false, 0, 0, u"abc"_s, {} },
        { u""_s, false, 0, 0, u""_s, {} },
        { QByteArray("1"), false, 0, 0, {}, {} },
        { date, false, 0, 0, {}, {} },
        { plist::Array { u"a"_s, u"b"_s }, false, 0, 0, {}, { u"a"_s, u"b"_s } },
        { plist::Array { u"a"_s, qint64(1) }, false, 0, 0, {}, {} },
        { plist::Array {}, false, 0, 0, {}, {} },
        { plist::Dict { { u"a"_s, u"b"_s } }, false, 0, 0, {}, {} },
    };
    for (const ConversionCase& c : cases) {
        // For the messages; it is empty for values without a text form, such as a Bool or data.
        const QString what = Settings::readString(c.stored);
        EXPECT_EQ(Settings::readBool(c.stored), c.asBool) << "Bool of " << qPrintable(what);
        EXPECT_EQ(Settings::readInt(c.stored), c.asInt) << "integer of " << qPrintable(what);
        const double d = Settings::readDouble(c.stored);
        // NaN does not equal even itself, so a plain comparison would fail the row that expects
        // it; both sides are asked with isnan instead.
        EXPECT_TRUE(d == c.asDouble || (std::isnan(d) && std::isnan(c.asDouble)))
            << "double of " << qPrintable(what) << ": " << d;
        EXPECT_EQ(Settings::readString(c.stored), c.asString);
        EXPECT_EQ(Settings::readStringList(c.stored), c.asList) << "list of " << qPrintable(what);
    }
}

TEST(SettingsConversion, NumbersReadTheSameUnderACommaLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German has a decimal comma. A reader that went by the default locale would not take "0.5" as
    // a half, and would write it as "0,5".
    EXPECT_EQ(Settings::readDouble(plist::Value(u"0.5"_s)), 0.5);
    EXPECT_EQ(Settings::readString(plist::Value(0.5)), u"0.5"_s);
    QLocale::setDefault(previous);
}

TEST_F(SettingsTest, FlagAndNumReadersOfTheSettingsWindow)
{
    // A key with nothing stored reads as on. Once something is stored the usual Bool reading
    // applies: "no" is off and 3 is on.
    EXPECT_TRUE(Settings::flag(u"anything"_s));
    defaults.set(u"anything"_s, u"no"_s);
    EXPECT_FALSE(Settings::flag(u"anything"_s));
    defaults.set(u"anything"_s, qint64(3));
    EXPECT_TRUE(Settings::flag(u"anything"_s));

    // The second argument is the value for a key that is absent, and also for a stored NaN, so 7
    // comes back both times.
    EXPECT_EQ(Settings::num(u"n"_s, 7), 7);
    defaults.set(u"n"_s, notANumber);
    EXPECT_EQ(Settings::num(u"n"_s, 7), 7);
    defaults.set(u"n"_s, u"0.25"_s);
    EXPECT_EQ(Settings::num(u"n"_s, 7), 0.25);
    defaults.set(u"n"_s, 1e300);
    EXPECT_EQ(Settings::num(u"n"_s, 7), 1e300); // no limits of its own
}

TEST_F(SettingsTest, OnSwitchWrittenOffReadsOnAgainOnceRemoved)
{
    Settings::setPreviews(false);
    EXPECT_FALSE(Settings::previews());
    // Removing the key is not the same as storing false: with nothing stored the default, on,
    // applies again.
    defaults.remove(u"previews"_s);
    EXPECT_TRUE(Settings::previews());
}

TEST_F(SettingsTest, InPlaceToggleOfAnAbsentOnSwitchStoresOff)
{
    // The absent key reads as on, so its opposite, off, is what gets stored. A toggle that took an
    // absent key for off would store true and change nothing the user sees.
    Settings::setSnapping(!Settings::snapping());
    EXPECT_EQ(defaults.object(u"snapping"_s), plist::Value(false));
}

TEST_F(SettingsTest, WorkspacesSwitchAndSavedWorkspacesKeepApart)
{
    // The saved workspaces sit under the key "workspaces", while the switch of that name is stored
    // as "workspacesEnabled". Mixing the two up would let one overwrite the other.
    const plist::Value saved = plist::Array { plist::Dict { { u"name"_s, u"Morning"_s } } };
    defaults.set(u"workspaces"_s, saved);
    EXPECT_TRUE(Settings::workspaces()) << "a saved list must not read as the switch";
    Settings::setWorkspaces(false);
    EXPECT_FALSE(Settings::workspaces());
    // Turning the feature off must leave the list as it was, or the user's saved workspaces would
    // be lost.
    EXPECT_EQ(defaults.object(u"workspaces"_s), saved);
    EXPECT_EQ(defaults.object(u"workspacesEnabled"_s), plist::Value(false));
    // Changing the list, even to an empty one, has to leave the switch where it was.
    defaults.set(u"workspaces"_s, plist::Array {});
    EXPECT_FALSE(Settings::workspaces());
}

namespace {
struct ColourCase {
    // The key in the store, not the setting's name: finderColor belongs to
    // Settings::fileManagerColor.
    const char* setting;
    std::optional<plist::Value> stored;
    QColor expected;
};
} // namespace

TEST_F(SettingsTest, ColoursReadThreeNumbersElseTheDefault)
{
    const QColor black(Qt::black);
    const QColor yellowish = QColor::fromRgbF(1.0f, 0.8f, 0.15f);
    const QColor blue = QColor::fromRgbF(0.2f, 0.4f, 0.6f);
    // A colour needs exactly three numbers, whole or real. Two or four of them, or a text, a Bool
    // or NaN among them, give the setting's own default and not a partly read colour. Numbers
    // outside 0 to 1 are accepted and pulled in: 1.5, -0.5 and 0.6 read as 1, 0 and 0.6.
    const QList<ColourCase> cases = {
        { "barColor", std::nullopt, black },
        { "barColor", plist::Array { 0.2, 0.4, 0.6 }, blue },
        { "barColor", plist::Array { qint64(1), qint64(0), qint64(0) }, QColor::fromRgbF(1, 0, 0) },
        { "barColor", plist::Array { 0.2, 0.4 }, black },
        { "barColor", plist::Array { 0.2, 0.4, 0.6, 1.0 }, black },
        { "barColor", plist::Array { 0.2, u"0.4"_s, 0.6 }, black },
        { "barColor", plist::Array { 0.2, true, 0.6 }, black },
        { "barColor", plist::Array { 0.2, notANumber, 0.6 }, black },
        { "barColor", plist::Array { 1.5, -0.5, 0.6 }, QColor::fromRgbF(1, 0, 0.6f) },
        { "barColor", plist::Value(u"red"_s), black },
        { "barColor", plist::Value(0.5), black },
        { "finderColor", std::nullopt, yellowish },
        { "finderColor", plist::Array { 0.2, 0.4, 0.6 }, blue },
        { "finderColor", plist::Array { 0.2 }, yellowish },
    };
    for (const ColourCase& c : cases) {
        defaults.replaceAll({});
        if (c.stored) {
            defaults.set(QString::fromLatin1(c.setting), *c.stored);
        }
        const QColor got = QString::fromLatin1(c.setting) == u"barColor" ? Settings::barColor()
                                                                         : Settings::fileManagerColor();
        EXPECT_EQ(got, c.expected) << c.setting << " " << qPrintable(describe(got));
        // Three components leave no room for an opacity, so the colour comes back opaque.
        EXPECT_EQ(got.alphaF(), 1.0f);
    }
}

TEST_F(SettingsTest, ColoursAreStoredAsThreeSrgbComponents)
{
    // Given as hue, saturation and value, so the setter has to convert it: hue 0 at full
    // saturation and value is 1, 0, 0 in RGB.
    Settings::setBarColor(QColor::fromHsvF(0, 1, 1, 0.5)); // red at half opacity
    const auto stored = defaults.object(u"barColor"_s)->asArray();
    // The list is looked into below, so a missing or shorter one has to stop the test first.
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3) << "the opacity is not stored";
    EXPECT_EQ(stored->at(0), plist::Value(1.0));
    EXPECT_EQ(stored->at(1), plist::Value(0.0));
    EXPECT_EQ(stored->at(2), plist::Value(0.0));
    EXPECT_EQ(Settings::barColor(), QColor::fromRgbF(1, 0, 0));
}

TEST_F(SettingsTest, AColourWithoutSrgbFormStoresTheFallback)
{
    // An invalid colour has no components to store. What is written is the system yellow, 1.0,
    // 0.8, 0.0, which differs in its blue from the 0.15 that an absent key gives.
    Settings::setFileManagerColor(QColor());
    EXPECT_EQ(defaults.object(u"finderColor"_s), (plist::Value(plist::Array { 1.0, 0.8, 0.0 })));
    EXPECT_EQ(Settings::fileManagerColor(), Settings::systemYellow());
    Settings::setBarColor(QColor());
    EXPECT_EQ(defaults.object(u"barColor"_s), (plist::Value(plist::Array { 0.0, 0.0, 0.0 })));
}

TEST_F(SettingsTest, FahrenheitFollowsTheLocaleUntilStored)
{
    // Nothing is stored yet, so each read asks the default locale of that moment: on for the
    // United States, off for the United Kingdom and Germany.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(Settings::fahrenheit());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_FALSE(Settings::fahrenheit());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_FALSE(Settings::fahrenheit());

    Settings::setFahrenheit(true);
    EXPECT_TRUE(Settings::fahrenheit());
    // A stored false is a choice like any other, so the move to a United States locale below no
    // longer turns it on.
    Settings::setFahrenheit(false);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(Settings::fahrenheit());
    // The two setter calls are the two writes; none of the reads in between stored the locale's
    // answer.
    EXPECT_EQ(defaults.writes(), 2);
}

namespace {
struct LoginStatusCase {
    LoginItems::Status status;
    bool reads;
};
} // namespace

TEST_F(SettingsTest, OpenAtLoginIsOnOnlyWhenEnabled)
{
    const QList<LoginStatusCase> cases = {
        { LoginItems::Status::Enabled, true },
        { LoginItems::Status::RequiresApproval, false },
        { LoginItems::Status::NotRegistered, false },
        { LoginItems::Status::NotFound, false },
    };
    for (const LoginStatusCase& c : cases) {
        loginItems.current = c.status;
        // The status changes between these reads without any setter being called, so the getter
        // has to ask the service each time.
        EXPECT_EQ(Settings::openAtLogin(), c.reads) << int(c.status);
    }
    EXPECT_FALSE(defaults.object(u"openAtLogin"_s)) << "not kept in the defaults";
}

TEST_F(SettingsTest, OpenAtLoginWriteMarksTheChoiceAndRegisters)
{
    Settings::setOpenAtLogin(true);
    EXPECT_EQ(loginItems.current, LoginItems::Status::Enabled);
    EXPECT_EQ(defaults.object(u"openAtLoginChosen"_s), plist::Value(true));
    Settings::setOpenAtLogin(false);
    EXPECT_EQ(loginItems.current, LoginItems::Status::NotRegistered);
    // The marker says that a choice was made, not which one, so it stays true when the switch goes
    // off.
    EXPECT_EQ(defaults.object(u"openAtLoginChosen"_s), plist::Value(true));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(SettingsTest, FailedOpenAtLoginChangeIsLoggedAndMarked)
{
    loginItems.failure = u"Operation not permitted"_s;
    Settings::setOpenAtLogin(true);
    EXPECT_EQ(
        log.lines, QStringList { u"Malvory: open at login could not be changed: Operation not permitted"_s });
    // The marker is stored although the change failed, so a later first-run call will not register
    // the program by itself. The getter shows what the service really has, which is still off.
    EXPECT_EQ(defaults.object(u"openAtLoginChosen"_s), plist::Value(true));
    EXPECT_FALSE(Settings::openAtLogin());
}

TEST_F(SettingsTest, FirstRunTurnsOpenAtLoginOnOnce)
{
    // With no marker in the store this counts as the first run: it registers the program and
    // leaves the marker behind.
    Settings::openAtLoginFirstRun();
    EXPECT_EQ(loginItems.current, LoginItems::Status::Enabled);
    EXPECT_EQ(defaults.object(u"openAtLoginChosen"_s), plist::Value(true));
    EXPECT_TRUE(Settings::openAtLogin());

    // The user turns it off; the next start leaves that choice alone.
    Settings::setOpenAtLogin(false);
    // The number of attempts is compared and not just the status, because switching on and off
    // again would end in the same status.
    const int changes = loginItems.changes;
    Settings::openAtLoginFirstRun();
    EXPECT_EQ(loginItems.changes, changes);
    EXPECT_FALSE(Settings::openAtLogin());
}

TEST_F(SettingsTest, FirstRunRespectsAChoiceMadeWithAnyStoredMarker)
{
    // The marker counts by being there, not by its value: a stored false holds the first run back
    // as well.
    defaults.set(u"openAtLoginChosen"_s, false);
    Settings::openAtLoginFirstRun();
    EXPECT_EQ(loginItems.changes, 0);
}

// A key declared twice would let two settings overwrite each other in the stored file.
TEST_F(SettingsTest, EveryStoredKeyIsDeclaredOnceAcrossTheTables)
{
    QStringList keys;
    QStringList names;
    // Inside this loop rows is one of the three tables and hides the function of that name above.
    for (const QList<Settings::Setting>* rows :
        { &Settings::table(), &Settings::switcherTable(), &Settings::barStateTable() }) {
        for (const Settings::Setting& s : *rows) {
            // A login item is not kept in the store, so its key cannot clash with another; its
            // name still has to be unique.
            if (s.kind != Settings::Kind::LoginItem) {
                keys.append(s.key);
            }
            names.append(s.name);
            // Compared by address: the lookup has to give this very entry. With a name used twice
            // it could give only one of the two, and the other would fail here.
            EXPECT_EQ(Settings::setting(s.name), &s) << qPrintable(s.name);
        }
    }
    // A set keeps one of each, so equal sizes mean that no key came twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // The marker lies in the same store without being a setting, so no setting may take its key.
    EXPECT_FALSE(keys.contains(Settings::openAtLoginChosenKey));
    EXPECT_EQ(Settings::setting(u"noSuchSetting"_s), nullptr);
}

namespace {
struct StoredStateCase {
    const char* name;
    std::optional<plist::Value> stored;
    QVariant expected;
};
} // namespace

// The bar's kept state reads by its own rules: "always on" only from a stored Bool true, the pins
// only from a list of texts.
TEST_F(SettingsTest, BarStateReadsByItsOwnRules)
{
    // Stricter than readBool, for which "yes" and 1 are both on: here they leave alwaysOn off. One
    // number among the pins drops the whole list, so the user gets no pins and not half of them.
    const QList<StoredStateCase> cases = {
        { "alwaysOn", std::nullopt, false },
        { "alwaysOn", plist::Value(true), true },
        { "alwaysOn", plist::Value(u"yes"_s), false },
        { "alwaysOn", plist::Value(1), false },
        { "pins", std::nullopt, QStringList() },
        { "pins", plist::Value(u"/home"_s), QStringList() },
        { "pins", plist::Value(QStringList { u"/home"_s, u"/tmp"_s }),
            QStringList { u"/home"_s, u"/tmp"_s } },
        { "pins", plist::Value(plist::Array { u"/home"_s, 3 }), QStringList() },
    };
    for (const StoredStateCase& c : cases) {
        // The names in the table are not always the keys, so the value is stored under the key of
        // the row found here: pins goes to pinnedFolders.
        const Settings::Setting& s = Settings::row(QString::fromLatin1(c.name));
        defaults.replaceAll({});
        if (c.stored) {
            defaults.set(s.key, *c.stored);
        }
        // The kind of the row picks the reader; both results become a QVariant, so one comparison
        // serves for switches and lists.
        const QVariant got = s.kind == Settings::Kind::List ? QVariant(Settings::readList(s))
                                                            : QVariant(Settings::readSwitch(s));
        EXPECT_TRUE(got == c.expected) << c.name << ": " << qPrintable(describe(got));
    }
    EXPECT_EQ(Settings::row(u"pins"_s).key, u"pinnedFolders"_s);
    EXPECT_EQ(Settings::row(u"alwaysOn"_s).key, u"alwaysOn"_s);
}

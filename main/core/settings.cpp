#include "settings.h"

#include "platform/port/defaults.h"
#include "platform/port/login_items.h"
#include "platform/port/platform.h"
#include "platform/port/system_log.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>

using Settings::Kind;
using Settings::Setting;

namespace {

Setting makeRow(Kind kind, const char* name, const char* key = nullptr)
{
    Setting s { QString::fromLatin1(name), QString::fromLatin1(key ? key : name), kind, 0, {}, {}, {},
        QColor() };
    return s;
}

Setting numberRow(const char* name, double def, std::optional<double> min, std::optional<double> max,
    std::optional<double> smallBarValue)
{
    Setting s = makeRow(Kind::Number, name);
    s.defaultNumber = def;
    s.min = min;
    s.max = max;
    s.smallBarValue = smallBarValue;
    return s;
}

Setting colourRow(const char* name, const QColor& def)
{
    Setting s = makeRow(Kind::Colour, name);
    s.defaultColour = def;
    return s;
}

// The table's rows are found by name; a name not in the table is a typo in this file.
const Setting& rowOf(const QString& name)
{
    static const QHash<QString, const Setting*> byName = [] {
        QHash<QString, const Setting*> map;
        for (const Setting& s : Settings::table()) {
            map.insert(s.name, &s);
        }
        return map;
    }();
    const Setting* s = byName.value(name);
    if (!s) {
        qFatal("Settings: no setting called %s", qPrintable(name));
    }
    return *s;
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The integer a text begins with, after white space and an optional sign; nothing when no digit
// follows. Saturates at the int range.
std::optional<int> leadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n || !text[i].isDigit() || text[i].unicode() > 127) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
        value = std::min<qint64>(
            value * 10 + (text[i].unicode() - '0'), qint64(std::numeric_limits<int>::max()) + 1);
    }
    if (negative) {
        value = -value;
    }
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The number a text begins with, read in the C locale whatever the user's locale: white space, then
// [+-]digits[.digits][e[+-]digits]. Nothing when no digit is found.
std::optional<double> leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit
        = [&](qsizetype at) { return at < n && text[at].unicode() >= '0' && text[at].unicode() <= '9'; };
    while (i < n && isSpace(text[i])) {
        ++i;
    }
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    bool digits = false;
    while (digit(i)) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    qsizetype end = i;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            ++j;
        }
        if (digit(j)) {
            while (digit(j)) {
                ++j;
            }
            end = j;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(QStringView(text).mid(start, end - start), &ok);
    if (!ok) {
        // Out of range: the C library's answer, an infinity of the right sign.
        return text[start] == u'-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    }
    return value;
}

std::optional<plist::Value> stored(const QString& key)
{
    return Settings::d().object(key);
}

bool switchValue(const QString& name)
{
    const Setting& s = rowOf(name);
    if (s.kind == Kind::OnSwitch) {
        return Settings::flag(s.key);
    }
    auto v = stored(s.key);
    return v && Settings::readBool(*v);
}

int integerValue(const QString& name)
{
    auto v = stored(rowOf(name).key);
    return v ? Settings::readInt(*v) : 0;
}

QString textValue(const QString& name)
{
    auto v = stored(rowOf(name).key);
    return v ? Settings::readString(*v) : QString();
}

QStringList listValue(const QString& name)
{
    auto v = stored(rowOf(name).key);
    return v ? Settings::readStringList(*v) : QStringList();
}

double numberValue(const QString& name)
{
    const Setting& s = rowOf(name);
    if (s.smallBarValue && Settings::smallBar()) {
        return *s.smallBarValue;
    }
    double value = Settings::num(s.key, s.defaultNumber);
    if (s.min) {
        value = std::max(value, *s.min);
    }
    if (s.max) {
        value = std::min(value, *s.max);
    }
    return value;
}

QColor colourValue(const QString& name)
{
    const Setting& s = rowOf(name);
    return Settings::colour(s.key, s.defaultColour);
}

bool fahrenheitValue()
{
    if (auto v = stored(rowOf(QStringLiteral("fahrenheit")).key)) {
        return Settings::readBool(*v);
    }
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem;
}

void storeBool(const QString& name, bool value)
{
    Settings::d().set(rowOf(name).key, value);
}
void storeInteger(const QString& name, int value)
{
    Settings::d().set(rowOf(name).key, value);
}
void storeText(const QString& name, const QString& value)
{
    Settings::d().set(rowOf(name).key, value);
}
void storeList(const QString& name, const QStringList& value)
{
    Settings::d().set(rowOf(name).key, value);
}
void storeNumber(const QString& name, double value)
{
    Settings::d().set(rowOf(name).key, value);
}

void storeColour(const QString& name, const QColor& value)
{
    const Setting& s = rowOf(name);
    const QColor fallback = name == u"finderColor" ? Settings::systemYellow() : QColor(Qt::black);
    Settings::setColour(s.key, value, fallback);
}

} // namespace

Defaults& Settings::d()
{
    return *platform().defaults;
}

bool Settings::flag(const QString& key)
{
    auto v = stored(key);
    return !v || readBool(*v);
}

double Settings::num(const QString& key, double def)
{
    auto v = stored(key);
    if (!v) {
        return def;
    }
    const double value = readDouble(*v);
    return std::isfinite(value) ? value : def;
}

QColor Settings::colour(const QString& key, const QColor& def)
{
    auto v = stored(key);
    auto list = v ? v->asArray() : std::nullopt;
    if (!list || list->size() != 3) {
        return def;
    }
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        const plist::Value& element = list->at(i);
        if (!element.isNumber()) {
            return def;
        }
        rgb[i] = readDouble(element);
        // A component that is no number at all cannot be drawn; one beyond 0...1 is held at the edge.
        if (!std::isfinite(rgb[i])) {
            return def;
        }
        rgb[i] = std::clamp(rgb[i], 0.0, 1.0);
    }
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

void Settings::setColour(const QString& key, const QColor& colour, const QColor& fallback)
{
    const QColor rgb = (colour.isValid() ? colour : fallback).toRgb();
    // The components as the colour holds them (16 bits each), so that 0.8 is stored as 0.8 and
    // not as the float nearest to it.
    const QRgba64 c = rgb.rgba64();
    d().set(key, plist::Array { c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0 });
}

QColor Settings::systemYellow()
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f);
}

bool Settings::readBool(const plist::Value& v)
{
    switch (v.type()) {
    case plist::Value::Type::Bool:
        return *v.asBool();
    case plist::Value::Type::Integer:
        return *v.asInteger() != 0;
    case plist::Value::Type::Real: {
        const double d = *v.asReal();
        return d != 0.0 && !std::isnan(d);
    }
    case plist::Value::Type::String: {
        const QString text = *v.asString();
        if (text.compare(u"yes", Qt::CaseInsensitive) == 0
            || text.compare(u"true", Qt::CaseInsensitive) == 0) {
            return true;
        }
        auto n = leadingInteger(text);
        return n && *n != 0;
    }
    default:
        return false;
    }
}

int Settings::readInt(const plist::Value& v)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    switch (v.type()) {
    case plist::Value::Type::Bool:
        return *v.asBool() ? 1 : 0;
    case plist::Value::Type::Integer:
        return int(std::clamp<qint64>(
            *v.asInteger(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case plist::Value::Type::Real: {
        const double d = *v.asReal();
        return std::isnan(d) ? 0 : int(std::clamp(std::trunc(d), lowest, highest));
    }
    case plist::Value::Type::String:
        return leadingInteger(*v.asString()).value_or(0);
    default:
        return 0;
    }
}

double Settings::readDouble(const plist::Value& v)
{
    switch (v.type()) {
    case plist::Value::Type::Bool:
        return *v.asBool() ? 1.0 : 0.0;
    case plist::Value::Type::Integer:
        return double(*v.asInteger());
    case plist::Value::Type::Real:
        return *v.asReal();
    case plist::Value::Type::String:
        return leadingNumber(*v.asString()).value_or(0.0);
    default:
        return 0.0;
    }
}

QString Settings::readString(const plist::Value& v)
{
    switch (v.type()) {
    case plist::Value::Type::String:
        return *v.asString();
    case plist::Value::Type::Integer:
        return QString::number(*v.asInteger());
    case plist::Value::Type::Real:
        return QString::number(*v.asReal(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString();
    }
}

QStringList Settings::readStringList(const plist::Value& v)
{
    auto array = v.asArray();
    if (!array) {
        return {};
    }
    QStringList list;
    list.reserve(array->size());
    for (const plist::Value& element : *array) {
        auto text = element.asString();
        if (!text) {
            return {};
        }
        list.append(*text);
    }
    return list;
}

const QList<Setting>& Settings::table()
{
    static const QList<Setting> rows = {
        numberRow("barHeight", 44.0, 32.0, 64.0, 32.0),
        makeRow(Kind::OffSwitch, "smallBar"),
        numberRow("iconSize", 30.0, 18.0, 44.0, 20.0),
        numberRow("opacity", 1.0, 0.3, 1.0, {}),
        colourRow("barColor", Qt::black),
        numberRow("colorStrength", 0.0, {}, {}, {}),
        makeRow(Kind::OffSwitch, "showTitles"),
        makeRow(Kind::OnSwitch, "allMonitors"),
        makeRow(Kind::OnSwitch, "showMeters"),
        makeRow(Kind::OnSwitch, "malvorLogo"),
        makeRow(Kind::OnSwitch, "groupByApp"),
        makeRow(Kind::OnSwitch, "previews"),
        makeRow(Kind::OnSwitch, "clickList"),
        makeRow(Kind::OnSwitch, "badges"),
        makeRow(Kind::OnSwitch, "confirmQuit"),
        makeRow(Kind::OnSwitch, "attentionFlash"),
        makeRow(Kind::OnSwitch, "windowCount"),
        makeRow(Kind::OnSwitch, "showDesktop"),
        makeRow(Kind::OffSwitch, "oneDesktop"),
        makeRow(Kind::OnSwitch, "keepAboveBar"),
        makeRow(Kind::OnSwitch, "snapping"),
        makeRow(Kind::OnSwitch, "snapAssist"),
        makeRow(Kind::OnSwitch, "wheelZoom"),
        makeRow(Kind::OffSwitch, "windowsWheel"),
        makeRow(Kind::OffSwitch, "mouseSideButtons"),
        makeRow(Kind::OnSwitch, "screenshotCopy"),
        makeRow(Kind::OffSwitch, "screenshotShrink"),
        makeRow(Kind::OffSwitch, "screenshotMarkup"),
        makeRow(Kind::LoginItem, "openAtLogin"),
        makeRow(Kind::OnSwitch, "trayScreenshot"),
        makeRow(Kind::OnSwitch, "trayWifi"),
        makeRow(Kind::OnSwitch, "trayVolume"),
        makeRow(Kind::OnSwitch, "trayBattery"),
        makeRow(Kind::OnSwitch, "altTab"),
        makeRow(Kind::OnSwitch, "winD"),
        makeRow(Kind::OnSwitch, "finderCut"),
        makeRow(Kind::OnSwitch, "clipboardHistory"),
        makeRow(Kind::OnSwitch, "typingKeys"),
        makeRow(Kind::OnSwitch, "finderKeys"),
        makeRow(Kind::OffSwitch, "finderAddressBar"),
        makeRow(Kind::OnSwitch, "winShortcuts"),
        makeRow(Kind::OnSwitch, "shakeMinimize"),
        makeRow(Kind::Integer, "titleBarAction"),
        makeRow(Kind::OnSwitch, "snapLayouts"),
        makeRow(Kind::OnSwitch, "jumpLists"),
        makeRow(Kind::OnSwitch, "volumeScroll"),
        makeRow(Kind::OffSwitch, "weather"),
        makeRow(Kind::Text, "weatherCity"),
        makeRow(Kind::Fahrenheit, "fahrenheit"),
        makeRow(Kind::OffSwitch, "finderAsFolder"),
        colourRow("finderColor", QColor::fromRgbF(1.0f, 0.8f, 0.15f)),
        makeRow(Kind::OffSwitch, "awakeButton"),
        makeRow(Kind::OffSwitch, "clockSecondZone"),
        makeRow(Kind::Text, "secondZone"),
        makeRow(Kind::OffSwitch, "centerIcons"),
        makeRow(Kind::OffSwitch, "autoHide"),
        makeRow(Kind::OffSwitch, "barTop"),
        makeRow(Kind::OffSwitch, "winNumbers"),
        makeRow(Kind::OffSwitch, "middleClick"),
        makeRow(Kind::OffSwitch, "taskView"),
        makeRow(Kind::OffSwitch, "searchBox"),
        makeRow(Kind::OffSwitch, "startRecent"),
        makeRow(Kind::OnSwitch, "calculator"),
        makeRow(Kind::OffSwitch, "quickSettings"),
        makeRow(Kind::List, "startPins"),
        makeRow(Kind::OnSwitch, "runDialog"),
        makeRow(Kind::OnSwitch, "startWebSearch"),
        makeRow(Kind::OnSwitch, "dragHover"),
        makeRow(Kind::OnSwitch, "workspaces", "workspacesEnabled"),
        makeRow(Kind::OnSwitch, "taskManager"),
        makeRow(Kind::Integer, "searchEngine"),
        makeRow(Kind::Integer, "keyLayout"),
        makeRow(Kind::OnSwitch, "winKeyStart"),
        makeRow(Kind::List, "appOrder"),
    };
    return rows;
}

const Setting* Settings::setting(const QString& name)
{
    for (const Setting& s : table()) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// Each setting's getter and setter, by kind; the rows of table() hold the keys, defaults and limits.
#define ACCESSORS(Type, Arg, read, store, name, Name)                                                        \
    Type Settings::name()                                                                                    \
    {                                                                                                        \
        return read(QStringLiteral(#name));                                                                  \
    }                                                                                                        \
    void Settings::set##Name(Arg value)                                                                      \
    {                                                                                                        \
        store(QStringLiteral(#name), value);                                                                 \
    }
#define SWITCH(name, Name) ACCESSORS(bool, bool, switchValue, storeBool, name, Name)
#define INTEGER(name, Name) ACCESSORS(int, int, integerValue, storeInteger, name, Name)
#define TEXT(name, Name) ACCESSORS(QString, const QString&, textValue, storeText, name, Name)
#define LIST(name, Name) ACCESSORS(QStringList, const QStringList&, listValue, storeList, name, Name)
#define NUMBER(name, Name) ACCESSORS(double, double, numberValue, storeNumber, name, Name)
#define COLOUR(name, Name) ACCESSORS(QColor, const QColor&, colourValue, storeColour, name, Name)

// clang-format off
NUMBER(barHeight, BarHeight)
SWITCH(smallBar, SmallBar)
NUMBER(iconSize, IconSize)
NUMBER(opacity, Opacity)
COLOUR(barColor, BarColor)
NUMBER(colorStrength, ColorStrength)
SWITCH(showTitles, ShowTitles)
SWITCH(allMonitors, AllMonitors)
SWITCH(showMeters, ShowMeters)
SWITCH(malvorLogo, MalvorLogo)
SWITCH(groupByApp, GroupByApp)
SWITCH(previews, Previews)
SWITCH(clickList, ClickList)
SWITCH(badges, Badges)
SWITCH(confirmQuit, ConfirmQuit)
SWITCH(attentionFlash, AttentionFlash)
SWITCH(windowCount, WindowCount)
SWITCH(showDesktop, ShowDesktop)
SWITCH(oneDesktop, OneDesktop)
SWITCH(keepAboveBar, KeepAboveBar)
SWITCH(snapping, Snapping)
SWITCH(snapAssist, SnapAssist)
SWITCH(wheelZoom, WheelZoom)
SWITCH(windowsWheel, WindowsWheel)
SWITCH(mouseSideButtons, MouseSideButtons)
SWITCH(screenshotCopy, ScreenshotCopy)
SWITCH(screenshotShrink, ScreenshotShrink)
SWITCH(screenshotMarkup, ScreenshotMarkup)
SWITCH(trayScreenshot, TrayScreenshot)
SWITCH(trayWifi, TrayWifi)
SWITCH(trayVolume, TrayVolume)
SWITCH(trayBattery, TrayBattery)
SWITCH(altTab, AltTab)
SWITCH(winD, WinD)
SWITCH(finderCut, FinderCut)
SWITCH(clipboardHistory, ClipboardHistory)
SWITCH(typingKeys, TypingKeys)
SWITCH(finderKeys, FinderKeys)
SWITCH(finderAddressBar, FinderAddressBar)
SWITCH(winShortcuts, WinShortcuts)
SWITCH(shakeMinimize, ShakeMinimize)
INTEGER(titleBarAction, TitleBarAction)
SWITCH(snapLayouts, SnapLayouts)
SWITCH(jumpLists, JumpLists)
SWITCH(volumeScroll, VolumeScroll)
SWITCH(weather, Weather)
TEXT(weatherCity, WeatherCity)
bool Settings::fahrenheit() { return fahrenheitValue(); }
void Settings::setFahrenheit(bool value) { storeBool(QStringLiteral("fahrenheit"), value); }
SWITCH(finderAsFolder, FinderAsFolder)
COLOUR(finderColor, FinderColor)
SWITCH(awakeButton, AwakeButton)
SWITCH(clockSecondZone, ClockSecondZone)
TEXT(secondZone, SecondZone)
SWITCH(centerIcons, CenterIcons)
SWITCH(autoHide, AutoHide)
SWITCH(barTop, BarTop)
SWITCH(winNumbers, WinNumbers)
SWITCH(middleClick, MiddleClick)
SWITCH(taskView, TaskView)
SWITCH(searchBox, SearchBox)
SWITCH(startRecent, StartRecent)
SWITCH(calculator, Calculator)
SWITCH(quickSettings, QuickSettings)
LIST(startPins, StartPins)
SWITCH(runDialog, RunDialog)
SWITCH(startWebSearch, StartWebSearch)
SWITCH(dragHover, DragHover)
SWITCH(workspaces, Workspaces)
SWITCH(taskManager, TaskManager)
INTEGER(searchEngine, SearchEngine)
INTEGER(keyLayout, KeyLayout)
SWITCH(winKeyStart, WinKeyStart)
LIST(appOrder, AppOrder)
// clang-format on

#undef ACCESSORS
#undef SWITCH
#undef INTEGER
#undef TEXT
#undef LIST
#undef NUMBER
#undef COLOUR

bool Settings::openAtLogin()
{
    LoginItems* items = platform().loginItems;
    return items && items->status() == LoginItems::Status::Enabled;
}

void Settings::setOpenAtLogin(bool on)
{
    d().set(openAtLoginChosenKey, true);
    QString error;
    LoginItems* items = platform().loginItems;
    bool done = false;
    if (!items) {
        error = QStringLiteral("no login-item service");
    } else {
        done = on ? items->registerMainApp(&error) : items->unregisterMainApp(&error);
    }
    if (!done && platform().log) {
        platform().log->log(QStringLiteral("Malvory: open at login could not be changed: ") + error);
    }
}

void Settings::openAtLoginFirstRun()
{
    if (!d().object(openAtLoginChosenKey)) {
        setOpenAtLogin(true);
    }
}

double barHeight()
{
    return Settings::barHeight();
}

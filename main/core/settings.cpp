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
    d().set(key, plist::Array { double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()) });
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

double Settings::barHeight()
{
    return numberValue(QStringLiteral("barHeight"));
}
void Settings::setBarHeight(double value)
{
    storeNumber(QStringLiteral("barHeight"), value);
}

bool Settings::smallBar()
{
    return switchValue(QStringLiteral("smallBar"));
}
void Settings::setSmallBar(bool value)
{
    storeBool(QStringLiteral("smallBar"), value);
}

double Settings::iconSize()
{
    return numberValue(QStringLiteral("iconSize"));
}
void Settings::setIconSize(double value)
{
    storeNumber(QStringLiteral("iconSize"), value);
}

double Settings::opacity()
{
    return numberValue(QStringLiteral("opacity"));
}
void Settings::setOpacity(double value)
{
    storeNumber(QStringLiteral("opacity"), value);
}

QColor Settings::barColor()
{
    return colourValue(QStringLiteral("barColor"));
}
void Settings::setBarColor(const QColor& value)
{
    storeColour(QStringLiteral("barColor"), value);
}

double Settings::colorStrength()
{
    return numberValue(QStringLiteral("colorStrength"));
}
void Settings::setColorStrength(double value)
{
    storeNumber(QStringLiteral("colorStrength"), value);
}

bool Settings::showTitles()
{
    return switchValue(QStringLiteral("showTitles"));
}
void Settings::setShowTitles(bool value)
{
    storeBool(QStringLiteral("showTitles"), value);
}

bool Settings::allMonitors()
{
    return switchValue(QStringLiteral("allMonitors"));
}
void Settings::setAllMonitors(bool value)
{
    storeBool(QStringLiteral("allMonitors"), value);
}

bool Settings::showMeters()
{
    return switchValue(QStringLiteral("showMeters"));
}
void Settings::setShowMeters(bool value)
{
    storeBool(QStringLiteral("showMeters"), value);
}

bool Settings::malvorLogo()
{
    return switchValue(QStringLiteral("malvorLogo"));
}
void Settings::setMalvorLogo(bool value)
{
    storeBool(QStringLiteral("malvorLogo"), value);
}

bool Settings::groupByApp()
{
    return switchValue(QStringLiteral("groupByApp"));
}
void Settings::setGroupByApp(bool value)
{
    storeBool(QStringLiteral("groupByApp"), value);
}

bool Settings::previews()
{
    return switchValue(QStringLiteral("previews"));
}
void Settings::setPreviews(bool value)
{
    storeBool(QStringLiteral("previews"), value);
}

bool Settings::clickList()
{
    return switchValue(QStringLiteral("clickList"));
}
void Settings::setClickList(bool value)
{
    storeBool(QStringLiteral("clickList"), value);
}

bool Settings::badges()
{
    return switchValue(QStringLiteral("badges"));
}
void Settings::setBadges(bool value)
{
    storeBool(QStringLiteral("badges"), value);
}

bool Settings::confirmQuit()
{
    return switchValue(QStringLiteral("confirmQuit"));
}
void Settings::setConfirmQuit(bool value)
{
    storeBool(QStringLiteral("confirmQuit"), value);
}

bool Settings::attentionFlash()
{
    return switchValue(QStringLiteral("attentionFlash"));
}
void Settings::setAttentionFlash(bool value)
{
    storeBool(QStringLiteral("attentionFlash"), value);
}

bool Settings::windowCount()
{
    return switchValue(QStringLiteral("windowCount"));
}
void Settings::setWindowCount(bool value)
{
    storeBool(QStringLiteral("windowCount"), value);
}

bool Settings::showDesktop()
{
    return switchValue(QStringLiteral("showDesktop"));
}
void Settings::setShowDesktop(bool value)
{
    storeBool(QStringLiteral("showDesktop"), value);
}

bool Settings::oneDesktop()
{
    return switchValue(QStringLiteral("oneDesktop"));
}
void Settings::setOneDesktop(bool value)
{
    storeBool(QStringLiteral("oneDesktop"), value);
}

bool Settings::keepAboveBar()
{
    return switchValue(QStringLiteral("keepAboveBar"));
}
void Settings::setKeepAboveBar(bool value)
{
    storeBool(QStringLiteral("keepAboveBar"), value);
}

bool Settings::snapping()
{
    return switchValue(QStringLiteral("snapping"));
}
void Settings::setSnapping(bool value)
{
    storeBool(QStringLiteral("snapping"), value);
}

bool Settings::snapAssist()
{
    return switchValue(QStringLiteral("snapAssist"));
}
void Settings::setSnapAssist(bool value)
{
    storeBool(QStringLiteral("snapAssist"), value);
}

bool Settings::wheelZoom()
{
    return switchValue(QStringLiteral("wheelZoom"));
}
void Settings::setWheelZoom(bool value)
{
    storeBool(QStringLiteral("wheelZoom"), value);
}

bool Settings::windowsWheel()
{
    return switchValue(QStringLiteral("windowsWheel"));
}
void Settings::setWindowsWheel(bool value)
{
    storeBool(QStringLiteral("windowsWheel"), value);
}

bool Settings::mouseSideButtons()
{
    return switchValue(QStringLiteral("mouseSideButtons"));
}
void Settings::setMouseSideButtons(bool value)
{
    storeBool(QStringLiteral("mouseSideButtons"), value);
}

bool Settings::screenshotCopy()
{
    return switchValue(QStringLiteral("screenshotCopy"));
}
void Settings::setScreenshotCopy(bool value)
{
    storeBool(QStringLiteral("screenshotCopy"), value);
}

bool Settings::screenshotShrink()
{
    return switchValue(QStringLiteral("screenshotShrink"));
}
void Settings::setScreenshotShrink(bool value)
{
    storeBool(QStringLiteral("screenshotShrink"), value);
}

bool Settings::screenshotMarkup()
{
    return switchValue(QStringLiteral("screenshotMarkup"));
}
void Settings::setScreenshotMarkup(bool value)
{
    storeBool(QStringLiteral("screenshotMarkup"), value);
}

bool Settings::trayScreenshot()
{
    return switchValue(QStringLiteral("trayScreenshot"));
}
void Settings::setTrayScreenshot(bool value)
{
    storeBool(QStringLiteral("trayScreenshot"), value);
}

bool Settings::trayWifi()
{
    return switchValue(QStringLiteral("trayWifi"));
}
void Settings::setTrayWifi(bool value)
{
    storeBool(QStringLiteral("trayWifi"), value);
}

bool Settings::trayVolume()
{
    return switchValue(QStringLiteral("trayVolume"));
}
void Settings::setTrayVolume(bool value)
{
    storeBool(QStringLiteral("trayVolume"), value);
}

bool Settings::trayBattery()
{
    return switchValue(QStringLiteral("trayBattery"));
}
void Settings::setTrayBattery(bool value)
{
    storeBool(QStringLiteral("trayBattery"), value);
}

bool Settings::altTab()
{
    return switchValue(QStringLiteral("altTab"));
}
void Settings::setAltTab(bool value)
{
    storeBool(QStringLiteral("altTab"), value);
}

bool Settings::winD()
{
    return switchValue(QStringLiteral("winD"));
}
void Settings::setWinD(bool value)
{
    storeBool(QStringLiteral("winD"), value);
}

bool Settings::finderCut()
{
    return switchValue(QStringLiteral("finderCut"));
}
void Settings::setFinderCut(bool value)
{
    storeBool(QStringLiteral("finderCut"), value);
}

bool Settings::clipboardHistory()
{
    return switchValue(QStringLiteral("clipboardHistory"));
}
void Settings::setClipboardHistory(bool value)
{
    storeBool(QStringLiteral("clipboardHistory"), value);
}

bool Settings::typingKeys()
{
    return switchValue(QStringLiteral("typingKeys"));
}
void Settings::setTypingKeys(bool value)
{
    storeBool(QStringLiteral("typingKeys"), value);
}

bool Settings::finderKeys()
{
    return switchValue(QStringLiteral("finderKeys"));
}
void Settings::setFinderKeys(bool value)
{
    storeBool(QStringLiteral("finderKeys"), value);
}

bool Settings::finderAddressBar()
{
    return switchValue(QStringLiteral("finderAddressBar"));
}
void Settings::setFinderAddressBar(bool value)
{
    storeBool(QStringLiteral("finderAddressBar"), value);
}

bool Settings::winShortcuts()
{
    return switchValue(QStringLiteral("winShortcuts"));
}
void Settings::setWinShortcuts(bool value)
{
    storeBool(QStringLiteral("winShortcuts"), value);
}

bool Settings::shakeMinimize()
{
    return switchValue(QStringLiteral("shakeMinimize"));
}
void Settings::setShakeMinimize(bool value)
{
    storeBool(QStringLiteral("shakeMinimize"), value);
}

int Settings::titleBarAction()
{
    return integerValue(QStringLiteral("titleBarAction"));
}
void Settings::setTitleBarAction(int value)
{
    storeInteger(QStringLiteral("titleBarAction"), value);
}

bool Settings::snapLayouts()
{
    return switchValue(QStringLiteral("snapLayouts"));
}
void Settings::setSnapLayouts(bool value)
{
    storeBool(QStringLiteral("snapLayouts"), value);
}

bool Settings::jumpLists()
{
    return switchValue(QStringLiteral("jumpLists"));
}
void Settings::setJumpLists(bool value)
{
    storeBool(QStringLiteral("jumpLists"), value);
}

bool Settings::volumeScroll()
{
    return switchValue(QStringLiteral("volumeScroll"));
}
void Settings::setVolumeScroll(bool value)
{
    storeBool(QStringLiteral("volumeScroll"), value);
}

bool Settings::weather()
{
    return switchValue(QStringLiteral("weather"));
}
void Settings::setWeather(bool value)
{
    storeBool(QStringLiteral("weather"), value);
}

QString Settings::weatherCity()
{
    return textValue(QStringLiteral("weatherCity"));
}
void Settings::setWeatherCity(const QString& value)
{
    storeText(QStringLiteral("weatherCity"), value);
}

bool Settings::fahrenheit()
{
    return fahrenheitValue();
}
void Settings::setFahrenheit(bool value)
{
    storeBool(QStringLiteral("fahrenheit"), value);
}

bool Settings::finderAsFolder()
{
    return switchValue(QStringLiteral("finderAsFolder"));
}
void Settings::setFinderAsFolder(bool value)
{
    storeBool(QStringLiteral("finderAsFolder"), value);
}

QColor Settings::finderColor()
{
    return colourValue(QStringLiteral("finderColor"));
}
void Settings::setFinderColor(const QColor& value)
{
    storeColour(QStringLiteral("finderColor"), value);
}

bool Settings::awakeButton()
{
    return switchValue(QStringLiteral("awakeButton"));
}
void Settings::setAwakeButton(bool value)
{
    storeBool(QStringLiteral("awakeButton"), value);
}

bool Settings::clockSecondZone()
{
    return switchValue(QStringLiteral("clockSecondZone"));
}
void Settings::setClockSecondZone(bool value)
{
    storeBool(QStringLiteral("clockSecondZone"), value);
}

QString Settings::secondZone()
{
    return textValue(QStringLiteral("secondZone"));
}
void Settings::setSecondZone(const QString& value)
{
    storeText(QStringLiteral("secondZone"), value);
}

bool Settings::centerIcons()
{
    return switchValue(QStringLiteral("centerIcons"));
}
void Settings::setCenterIcons(bool value)
{
    storeBool(QStringLiteral("centerIcons"), value);
}

bool Settings::autoHide()
{
    return switchValue(QStringLiteral("autoHide"));
}
void Settings::setAutoHide(bool value)
{
    storeBool(QStringLiteral("autoHide"), value);
}

bool Settings::barTop()
{
    return switchValue(QStringLiteral("barTop"));
}
void Settings::setBarTop(bool value)
{
    storeBool(QStringLiteral("barTop"), value);
}

bool Settings::winNumbers()
{
    return switchValue(QStringLiteral("winNumbers"));
}
void Settings::setWinNumbers(bool value)
{
    storeBool(QStringLiteral("winNumbers"), value);
}

bool Settings::middleClick()
{
    return switchValue(QStringLiteral("middleClick"));
}
void Settings::setMiddleClick(bool value)
{
    storeBool(QStringLiteral("middleClick"), value);
}

bool Settings::taskView()
{
    return switchValue(QStringLiteral("taskView"));
}
void Settings::setTaskView(bool value)
{
    storeBool(QStringLiteral("taskView"), value);
}

bool Settings::searchBox()
{
    return switchValue(QStringLiteral("searchBox"));
}
void Settings::setSearchBox(bool value)
{
    storeBool(QStringLiteral("searchBox"), value);
}

bool Settings::startRecent()
{
    return switchValue(QStringLiteral("startRecent"));
}
void Settings::setStartRecent(bool value)
{
    storeBool(QStringLiteral("startRecent"), value);
}

bool Settings::calculator()
{
    return switchValue(QStringLiteral("calculator"));
}
void Settings::setCalculator(bool value)
{
    storeBool(QStringLiteral("calculator"), value);
}

bool Settings::quickSettings()
{
    return switchValue(QStringLiteral("quickSettings"));
}
void Settings::setQuickSettings(bool value)
{
    storeBool(QStringLiteral("quickSettings"), value);
}

QStringList Settings::startPins()
{
    return listValue(QStringLiteral("startPins"));
}
void Settings::setStartPins(const QStringList& value)
{
    storeList(QStringLiteral("startPins"), value);
}

bool Settings::runDialog()
{
    return switchValue(QStringLiteral("runDialog"));
}
void Settings::setRunDialog(bool value)
{
    storeBool(QStringLiteral("runDialog"), value);
}

bool Settings::startWebSearch()
{
    return switchValue(QStringLiteral("startWebSearch"));
}
void Settings::setStartWebSearch(bool value)
{
    storeBool(QStringLiteral("startWebSearch"), value);
}

bool Settings::dragHover()
{
    return switchValue(QStringLiteral("dragHover"));
}
void Settings::setDragHover(bool value)
{
    storeBool(QStringLiteral("dragHover"), value);
}

bool Settings::workspaces()
{
    return switchValue(QStringLiteral("workspaces"));
}
void Settings::setWorkspaces(bool value)
{
    storeBool(QStringLiteral("workspaces"), value);
}

bool Settings::taskManager()
{
    return switchValue(QStringLiteral("taskManager"));
}
void Settings::setTaskManager(bool value)
{
    storeBool(QStringLiteral("taskManager"), value);
}

int Settings::searchEngine()
{
    return integerValue(QStringLiteral("searchEngine"));
}
void Settings::setSearchEngine(int value)
{
    storeInteger(QStringLiteral("searchEngine"), value);
}

int Settings::keyLayout()
{
    return integerValue(QStringLiteral("keyLayout"));
}
void Settings::setKeyLayout(int value)
{
    storeInteger(QStringLiteral("keyLayout"), value);
}

bool Settings::winKeyStart()
{
    return switchValue(QStringLiteral("winKeyStart"));
}
void Settings::setWinKeyStart(bool value)
{
    storeBool(QStringLiteral("winKeyStart"), value);
}

QStringList Settings::appOrder()
{
    return listValue(QStringLiteral("appOrder"));
}
void Settings::setAppOrder(const QStringList& value)
{
    storeList(QStringLiteral("appOrder"), value);
}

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

#include "settings.h"

#include "platform/port/login_items.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/settings_store.h"
#include "platform/port/system_log.h"

#include <QLocale>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

using Settings::Id;
using Settings::Kind;
using Settings::Setting;

namespace {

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

bool fahrenheitValue(const Setting& s)
{
    if (auto v = stored(s.key)) {
        return Settings::readBool(*v);
    }
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem;
}

} // namespace

SettingsStore& Settings::d()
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

bool Settings::readSwitch(const Setting& s)
{
    auto v = stored(s.key);
    switch (s.kind) {
    case Kind::OnSwitch:
        return !v || readBool(*v);
    case Kind::Fahrenheit:
        return fahrenheitValue(s);
    case Kind::BoolOnly:
        return v && v->asBool().value_or(false);
    default:
        return v && readBool(*v);
    }
}

int Settings::readInteger(const Setting& s)
{
    auto v = stored(s.key);
    int value = v ? readInt(*v) : int(s.defaultNumber);
    if (s.min) {
        value = std::max(value, int(*s.min));
    }
    if (s.max) {
        value = std::min(value, int(*s.max));
    }
    return value;
}

QString Settings::readText(const Setting& s)
{
    auto v = stored(s.key);
    return v ? readString(*v) : QString();
}

QStringList Settings::readList(const Setting& s)
{
    auto v = stored(s.key);
    return v && v->isArray() ? readStringList(*v) : s.defaultList;
}

double Settings::readNumber(const Setting& s)
{
    if (s.smallBarValue && smallBar()) {
        return *s.smallBarValue;
    }
    double value = num(s.key, s.defaultNumber);
    if (s.min) {
        value = std::max(value, *s.min);
    }
    if (s.max) {
        value = std::min(value, *s.max);
    }
    return value;
}

QColor Settings::readColour(const Setting& s)
{
    return colour(s.key, s.defaultColour);
}

// A hand-edited domain may hold anything here: only a whole number that is a key code counts,
// so a huge or fractional value never wraps round into some other key.
std::optional<quint16> Settings::readKeyCode(const Setting& s)
{
    auto v = stored(s.key);
    if (!v) {
        return std::nullopt;
    }
    if (auto i = v->asInteger(); i && *i >= 0 && *i <= 65535) {
        return quint16(*i);
    }
    if (auto r = v->asReal(); r && std::isfinite(*r) && *r >= 0 && *r <= 65535 && std::floor(*r) == *r) {
        return quint16(*r);
    }
    return std::nullopt;
}

void Settings::store(const Setting& s, const plist::Value& value)
{
    d().set(s.key, value);
}

void Settings::storeColour(const Setting& s, const QColor& value)
{
    const QColor fallback = &s == &row(Id::fileManagerColor) ? systemYellow() : QColor(Qt::black);
    setColour(s.key, value, fallback);
}

// Each setting's getter and setter, by kind, made from the store's list; the rows hold the keys,
// defaults and limits.
#define ACCESSORS(Type, Arg, read, write, name, Name)                                                        \
    Type Settings::name()                                                                                    \
    {                                                                                                        \
        return read(row(Id::name));                                                                          \
    }                                                                                                        \
    void Settings::set##Name(Arg value)                                                                      \
    {                                                                                                        \
        write(row(Id::name), value);                                                                         \
    }
#define DEFINE_OnSwitch(name, Name) ACCESSORS(bool, bool, readSwitch, store, name, Name)
#define DEFINE_OffSwitch(name, Name) DEFINE_OnSwitch(name, Name)
#define DEFINE_Fahrenheit(name, Name) DEFINE_OnSwitch(name, Name)
#define DEFINE_Integer(name, Name) ACCESSORS(int, int, readInteger, store, name, Name)
#define DEFINE_Text(name, Name) ACCESSORS(QString, const QString&, readText, store, name, Name)
#define DEFINE_List(name, Name) ACCESSORS(QStringList, const QStringList&, readList, store, name, Name)
#define DEFINE_Number(name, Name) ACCESSORS(double, double, readNumber, store, name, Name)
#define DEFINE_Colour(name, Name) ACCESSORS(QColor, const QColor&, readColour, storeColour, name, Name)
#define DEFINE_LoginItem(name, Name)
#define DEFINE(kind, name, Name, change, extras) DEFINE_##kind(name, Name)

MALVORY_STORE_SETTINGS(DEFINE)

#undef DEFINE
#undef DEFINE_OnSwitch
#undef DEFINE_OffSwitch
#undef DEFINE_Fahrenheit
#undef DEFINE_Integer
#undef DEFINE_Text
#undef DEFINE_List
#undef DEFINE_Number
#undef DEFINE_Colour
#undef DEFINE_LoginItem
#undef ACCESSORS

namespace {

void logOpenAtLoginFailure(const QString& error)
{
    if (hasPlatform() && platform().log) {
        platform().log->log(QStringLiteral("Malvory: open at login could not be changed: ") + error);
    }
}

// The first run's entry, written by whichever comes first: the background queue, or the main
// thread that cannot go on without it (quit, a change by the user). The simulated scheduler runs
// its queues on the test's thread, so the main thread never just waits for a block not yet begun.
struct LoginEntryWrite {
    enum class State { Waiting, Writing, Written };
    explicit LoginEntryWrite(LoginItems* items)
        : items(items)
    {
    }
    LoginItems* const items;
    std::mutex lock;
    std::condition_variable written;
    State state = State::Waiting;
    bool hasResult = false;
    bool done = false;
    QString error;
    bool reported = false;
    std::shared_ptr<WorkQueue> queue;
    // Held by the queued block alone: gone while the write still waits when the scheduler dropped
    // the block, that is when the platform it was for has ended (a test's simulated desktop).
    std::weak_ptr<const int> queued;

    enum class Claim { Mine, Taken, Dropped };
    Claim claim()
    {
        std::lock_guard hold(lock);
        if (state != State::Waiting) {
            return Claim::Taken;
        }
        if (queued.expired()) {
            return Claim::Dropped;
        }
        state = State::Writing;
        return Claim::Mine;
    }
    void write()
    {
        QString problem;
        const bool ok = items->registerMainApp(&problem);
        std::lock_guard hold(lock);
        hasResult = true;
        done = ok;
        error = problem;
    }
    void finish()
    {
        {
            std::lock_guard hold(lock);
            state = State::Written;
        }
        written.notify_all();
    }
    // On the main thread.
    void report()
    {
        {
            std::lock_guard hold(lock);
            if (!hasResult || reported) {
                return;
            }
            reported = true;
        }
        if (!done) {
            logOpenAtLoginFailure(error);
        }
    }
};

std::shared_ptr<LoginEntryWrite>& pendingLoginEntry()
{
    static std::shared_ptr<LoginEntryWrite> pending;
    return pending;
}

} // namespace

void Settings::openAtLoginFirstRunInBackground()
{
    if (d().object(openAtLoginChosenKey)) {
        return;
    }
    LoginItems* items = platform().loginItems;
    Scheduler* scheduler = platform().scheduler;
    if (!items || !scheduler) {
        setOpenAtLogin(true);
        return;
    }
    finishOpenAtLogin();
    d().set(openAtLoginChosenKey, true);
    auto pending = std::make_shared<LoginEntryWrite>(items);
    pending->queue = scheduler->serialQueue(QStringLiteral("login entry"), Scheduler::Priority::Utility);
    pendingLoginEntry() = pending;
    const auto queued = std::make_shared<const int>(0);
    pending->queued = queued;
    // The block holds the write, never the queue: a queue is not to end on its own thread.
    pending->queue->async([pending, scheduler, queued] {
        if (pending->claim() != LoginEntryWrite::Claim::Mine) {
            return;
        }
        pending->write();
        // Posted before the write counts as ended: once the main thread has seen it end, the
        // scheduler may go, and nothing here touches it any more.
        scheduler->post([pending] { pending->report(); });
        pending->finish();
    });
}

void Settings::finishOpenAtLogin()
{
    const std::shared_ptr<LoginEntryWrite> pending = std::exchange(pendingLoginEntry(), nullptr);
    if (!pending) {
        return;
    }
    switch (pending->claim()) {
    case LoginEntryWrite::Claim::Mine:
        pending->write();
        pending->finish();
        break;
    case LoginEntryWrite::Claim::Dropped:
        // Dropped with the platform it was for: there is nothing to write to any more.
        return;
    case LoginEntryWrite::Claim::Taken: {
        std::unique_lock hold(pending->lock);
        pending->written.wait(hold, [&] { return pending->state == LoginEntryWrite::State::Written; });
        break;
    }
    }
    pending->report();
    // The queue's block has ended or will end at once: the queue goes with nothing left to wait for.
    pending->queue.reset();
}

bool Settings::openAtLogin()
{
    finishOpenAtLogin();
    LoginItems* items = platform().loginItems;
    return items && items->status() == LoginItems::Status::Enabled;
}

void Settings::setOpenAtLogin(bool on)
{
    finishOpenAtLogin();
    d().set(openAtLoginChosenKey, true);
    QString error;
    LoginItems* items = platform().loginItems;
    bool done = false;
    if (!items) {
        error = QStringLiteral("no login-item service");
    } else {
        done = on ? items->registerMainApp(&error) : items->unregisterMainApp(&error);
    }
    if (!done) {
        logOpenAtLoginFailure(error);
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

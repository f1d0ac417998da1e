#pragma once

#include "geometry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

// The Accessibility interface: how the shell reads and changes other applications' windows.
// Everything here is safe to call from any thread; backends guard their own state.

enum class AxError {
    Success,
    Failure,
    IllegalArgument,
    InvalidElement, // the element is dead: its window or application is gone
    CannotComplete, // the application did not answer within the messaging time-out
    AttributeUnsupported,
    ActionUnsupported,
    NoValue,
    ApiDisabled, // the process is not trusted
    NotImplemented,
};

// A handle on one element of another application. Plain data, so it can cross threads, be
// compared and hashed; what the numbers mean is the backend's business.
struct AxElement {
    enum class Role : quint8 { None, SystemWide, Application, Window, Other };
    Role role = Role::None;
    qint32 pid = 0;
    quint64 id = 0;

    bool isNull() const { return role == Role::None; }
    friend bool operator==(const AxElement&, const AxElement&) = default;
};

inline size_t qHash(const AxElement& e, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(e.role), e.pid, e.id);
}

// A value as the interface hands it over: each kind kept apart, as the design tells them apart
// by their type (an element, an "Accessibility value" of point, size or rect, text, Boolean...).
class AxValue {
public:
    enum class Kind { Null, Element, Point, Size, Rect, Text, Boolean, Number, Array, Error };

    AxValue() = default;
    static AxValue element(AxElement e) { return AxValue(e); }
    static AxValue point(Point p) { return AxValue(p); }
    static AxValue size(Size s) { return AxValue(s); }
    static AxValue rect(Rect r) { return AxValue(r); }
    static AxValue text(const QString& t) { return AxValue(t); }
    static AxValue boolean(bool b) { return AxValue(b); }
    static AxValue number(double n) { return AxValue(n); }
    static AxValue array(QList<AxValue> items)
    {
        return AxValue(std::make_shared<const QList<AxValue>>(std::move(items)));
    }
    static AxValue error(AxError e) { return AxValue(e); }

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    // An "Accessibility value": the boxed geometry kinds.
    bool isGeometry() const { return kind() == Kind::Point || kind() == Kind::Size || kind() == Kind::Rect; }

    std::optional<AxElement> toElement() const { return get<AxElement>(); }
    std::optional<Point> toPoint() const { return get<Point>(); }
    std::optional<Size> toSize() const { return get<Size>(); }
    std::optional<Rect> toRect() const { return get<Rect>(); }
    std::optional<QString> toText() const { return get<QString>(); }
    std::optional<bool> toBoolean() const { return get<bool>(); }
    std::optional<double> toNumber() const { return get<double>(); }
    std::optional<AxError> toError() const { return get<AxError>(); }
    std::optional<QList<AxValue>> toArray() const
    {
        if (auto p = std::get_if<std::shared_ptr<const QList<AxValue>>>(&m_v)) {
            return **p;
        }
        return std::nullopt;
    }

    friend bool operator==(const AxValue& a, const AxValue& b)
    {
        if (a.kind() == Kind::Array && b.kind() == Kind::Array) {
            return *a.toArray() == *b.toArray();
        }
        return a.m_v == b.m_v;
    }

private:
    using Array = std::shared_ptr<const QList<AxValue>>;
    using Storage
        = std::variant<std::monostate, AxElement, Point, Size, Rect, QString, bool, double, Array, AxError>;

    template <typename T>
    explicit AxValue(T v)
        : m_v(std::move(v))
    {
    }

    template <typename T> std::optional<T> get() const
    {
        if (auto p = std::get_if<T>(&m_v)) {
            return *p;
        }
        return std::nullopt;
    }

    Storage m_v;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use the interface at all.
    virtual bool isProcessTrusted() = 0;
    // Ask the user for access (shows the system's prompt where there is one).
    virtual void promptForTrust() = 0;

    virtual AxElement systemWideElement() = 0;
    virtual AxElement applicationElement(qint32 pid) = 0;

    virtual AxError copyAttribute(const AxElement& el, const QString& attribute, AxValue* out) = 0;
    // One request for several attributes. A missing attribute does not stop the request: its
    // slot holds an error value. A failed request as a whole returns its error and no list.
    virtual AxError copyAttributes(const AxElement& el, const QStringList& attributes, QList<AxValue>* out)
        = 0;
    virtual AxError setAttribute(const AxElement& el, const QString& attribute, const AxValue& value) = 0;
    virtual AxError performAction(const AxElement& el, const QString& action) = 0;
    // Bounds every later call on this element. Set on the system-wide element, it is the default
    // of every element of the process.
    virtual AxError setMessagingTimeout(const AxElement& el, double seconds) = 0;
    // The element at a point in Accessibility coordinates, asked of an application element or of
    // the system-wide element.
    virtual AxError elementAtPosition(const AxElement& el, Point p, AxElement* out) = 0;
    // The window-server number of a window element.
    virtual AxError windowNumber(const AxElement& el, quint32* out) = 0;
    virtual AxError pid(const AxElement& el, qint32* out) = 0;
};

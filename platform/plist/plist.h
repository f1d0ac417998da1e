#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// Property-list values: Bool, integer, real, text, data, date, array and dictionary kept apart,
// so that a stored Bool never reads back as the number 1 and a real never as an integer.
namespace plist {

class Value;
using Array = QList<Value>;
using Dict = QMap<QString, Value>;

class Value {
public:
    enum class Type { Bool, Integer, Real, String, Data, Date, Array, Dict };

    Value()
        : Value(QString())
    {
    }
    Value(bool b)
        : m_v(b)
    {
    }
    Value(int i)
        : m_v(qint64(i))
    {
    }
    Value(qint64 i)
        : m_v(i)
    {
    }
    Value(double d)
        : m_v(d)
    {
    }
    Value(const char* s)
        : m_v(QString::fromUtf8(s))
    {
    }
    Value(const QString& s)
        : m_v(s)
    {
    }
    Value(const QByteArray& d)
        : m_v(d)
    {
    }
    Value(const QDateTime& t)
        : m_v(t)
    {
    }
    Value(const Array& a)
        : m_v(std::make_shared<const Array>(a))
    {
    }
    Value(const Dict& d)
        : m_v(std::make_shared<const Dict>(d))
    {
    }
    Value(const QStringList& list);

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isDict() const { return type() == Type::Dict; }

    // Exact-type accessors: nothing when the value is of another type.
    std::optional<bool> asBool() const { return get<bool>(); }
    std::optional<qint64> asInteger() const { return get<qint64>(); }
    std::optional<double> asReal() const { return get<double>(); }
    std::optional<QString> asString() const { return get<QString>(); }
    std::optional<QByteArray> asData() const { return get<QByteArray>(); }
    std::optional<QDateTime> asDate() const { return get<QDateTime>(); }
    std::optional<Array> asArray() const;
    std::optional<Dict> asDict() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    using Storage = std::variant<bool, qint64, double, QString, QByteArray, QDateTime,
        std::shared_ptr<const Array>, std::shared_ptr<const Dict>>;

    template <typename T> std::optional<T> get() const
    {
        if (auto p = std::get_if<T>(&m_v)) {
            return *p;
        }
        return std::nullopt;
    }

    Storage m_v;
};

// The value under key, or nothing.
std::optional<Value> find(const Dict& dict, const QString& key);

// Why a document was refused.
struct ReadError {
    QString message;
};

struct Limits {
    int maxDepth = 64;
    qint64 maxBytes = 16 * 1024 * 1024;
};

// The XML form ("<plist version="1.0">"). Locale-free both ways. The reader refuses DOCTYPE
// entity declarations, documents deeper than maxDepth and larger than maxBytes.
std::optional<Value> readXml(const QByteArray& xml, ReadError* error = nullptr, Limits limits = {});
QByteArray writeXml(const Value& root);

} // namespace plist

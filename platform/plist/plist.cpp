/*
 * Builds, unpacks and compares the container kinds of Value, which sit behind shared pointers to
 * const so that copies of a Value can share them.
 */
#include "plist.h"

namespace plist {

Value::Value(const QStringList& list)
{
    Array a;
    for (const auto& s : list) {
        a.append(Value(s));
    }
    m_v = std::make_shared<const Array>(a);
}

std::optional<Array> Value::asArray() const
{
    if (auto p = std::get_if<std::shared_ptr<const Array>>(&m_v)) {
        return **p;
    }
    return std::nullopt;
}

std::optional<Dict> Value::asDict() const
{
    if (auto p = std::get_if<std::shared_ptr<const Dict>>(&m_v)) {
        return **p;
    }
    return std::nullopt;
}

std::optional<Value> find(const Dict& dict, const QString& key)
{
    auto it = dict.constFind(key);
    if (it == dict.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool operator==(const Value& a, const Value& b)
{
    if (a.type() != b.type()) {
        return false;
    }
    // The variant would compare the shared pointers by address, so containers are compared by
    // content, which comes back to this operator for their elements.
    if (a.isArray()) {
        return *a.asArray() == *b.asArray();
    }
    if (a.isDict()) {
        return *a.asDict() == *b.asDict();
    }
    return a.m_v == b.m_v;
}

} // namespace plist

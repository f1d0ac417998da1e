/*
 * Turns XML property lists into Value trees and back. For reading, readXml checks the size, then a
 * Reader moves one stream parser forward, with value() and the container methods calling each
 * other one level deeper per nesting. They share the parser's position and one error message: a
 * value that was read leaves the parser on its own closing tag, and an empty result means a
 * container's end or an error, told apart by whether the message is set. Writing walks the tree
 * recursively through writeValue, which passes strings and keys through a clean-up that keeps the
 * XML well formed.
 */
#include "plist.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

// Apple's XML property-list format, read and written without the C library's or Qt's locale: a
// real is always "0.5", never "0,5".
namespace plist {

namespace {

    // The quoted T and Z are literal characters, not fields: a text with a fraction of a second or
    // an offset such as +01:00 does not match, and the Z by itself does not make the parsed time
    // UTC.
    const QString dateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

    class Reader {
    public:
        Reader(const QByteArray& xml, Limits limits)
            : m_xml(xml)
            , m_limits(limits)
        {
        }

        std::optional<Value> read()
        {
            if (!openPlist()) {
                return std::nullopt;
            }
            auto root = nextValue(1);
            // An empty root with no message means that the parser met </plist> straight away; with
            // a message, the cause is already recorded.
            if (!root) {
                if (m_message.isEmpty()) {
                    fail(QStringLiteral("the property list holds no value"));
                }
                return std::nullopt;
            }
            // Only </plist>, then the end of the document, may follow the one value.
            if (!nextElementOrEnd() || !m_xml.isEndElement()) {
                // When nextElementOrEnd() itself failed, its message came first and stays; this
                // one is kept only when a second element was found.
                return fail(QStringLiteral("more than one value in the property list"));
            }
            // The parser must run to the very end, since a document that is cut off or malformed
            // after </plist> shows up only as an Invalid token here. White space and comments
            // pass.
            while (!m_xml.atEnd()) {
                const auto token = m_xml.readNext();
                if (token == QXmlStreamReader::Invalid) {
                    return fail(m_xml.errorString());
                }
                if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EntityReference
                    || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())) {
                    return fail(QStringLiteral("content after the property list"));
                }
            }
            return root;
        }

        QString message() const { return m_message; }

    private:
        // Keeps the first message only, so callers further out can report in their own words
        // without hiding the innermost cause. The returned nullopt_t converts to any optional,
        // which lets a method fail in one return statement.
        std::nullopt_t fail(const QString& what)
        {
            if (m_message.isEmpty()) {
                m_message = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(what);
            }
            return std::nullopt;
        }

        // Up to the <plist> element; the standard DOCTYPE is accepted, entity declarations are not.
        bool openPlist()
        {
            while (!m_xml.atEnd()) {
                const auto token = m_xml.readNext();
                switch (token) {
                case QXmlStreamReader::DTD:
                    // Refusing declared entities here means that none can expand later into far
                    // more text than the size limit let in.
                    if (!m_xml.entityDeclarations().isEmpty()) {
                        fail(QStringLiteral("entity declarations are not accepted"));
                        return false;
                    }
                    break;
                case QXmlStreamReader::StartElement:
                    if (m_xml.name() != u"plist") {
                        fail(QStringLiteral("<%1> where <plist> was expected").arg(m_xml.name()));
                        return false;
                    }
                    return true;
                // A parse error also makes atEnd() true, so it has to be caught from the token;
                // after the loop it would be reported as a missing <plist>.
                case QXmlStreamReader::Invalid:
                    fail(m_xml.errorString());
                    return false;
                case QXmlStreamReader::EntityReference:
                    fail(QStringLiteral("unknown entity &%1;").arg(m_xml.name()));
                    return false;
                case QXmlStreamReader::Characters:
                    if (!m_xml.isWhitespace()) {
                        fail(QStringLiteral("text outside the property list"));
                        return false;
                    }
                    break;
                default:
                    break;
                }
            }
            fail(QStringLiteral("no <plist> element"));
            return false;
        }

        // The next start or end element, skipping comments, instructions and white space.
        bool nextElementOrEnd()
        {
            // This moves on before it looks, so the parser must stand on a tag already dealt with:
            // an opening one whose content is wanted, or the closing one of the previous value.
            while (!m_xml.atEnd()) {
                const auto token = m_xml.readNext();
                switch (token) {
                case QXmlStreamReader::StartElement:
                case QXmlStreamReader::EndElement:
                    return true;
                case QXmlStreamReader::Characters:
                    if (!m_xml.isWhitespace()) {
                        fail(QStringLiteral("text between elements"));
                        return false;
                    }
                    break;
                case QXmlStreamReader::EntityReference:
                    fail(QStringLiteral("unknown entity &%1;").arg(m_xml.name()));
                    return false;
                case QXmlStreamReader::Invalid:
                    fail(m_xml.errorString());
                    return false;
                default:
                    break;
                }
            }
            fail(QStringLiteral("the document ends early"));
            return false;
        }

        // The text of the current element, which must hold no elements.
        std::optional<QString> text()
        {
            QString result;
            while (!m_xml.atEnd()) {
                const auto token = m_xml.readNext();
                switch (token) {
                // One text can arrive as several tokens, for example around a comment or a CDATA
                // section, so the pieces are joined: 5<!-- x -->6 reads as 56.
                case QXmlStreamReader::Characters:
                    result += m_xml.text();
                    break;
                case QXmlStreamReader::EndElement:
                    return result;
                case QXmlStreamReader::StartElement:
                    return fail(QStringLiteral("<%1> inside a text").arg(m_xml.name()));
                case QXmlStreamReader::EntityReference:
                    return fail(QStringLiteral("unknown entity &%1;").arg(m_xml.name()));
                case QXmlStreamReader::Invalid:
                    return fail(m_xml.errorString());
                default:
                    break;
                }
            }
            return fail(QStringLiteral("the document ends early"));
        }

        // The value that starts with the next element; nothing at an end element (the container's
        // end, left for the caller to see) or on an error (m_message set).
        std::optional<Value> nextValue(int depth)
        {
            // Stopping at an end element without setting a message is what lets array() tell its
            // normal end from an error, and dict() and read() a missing value from a broken one.
            if (!nextElementOrEnd() || m_xml.isEndElement()) {
                return std::nullopt;
            }
            return value(depth);
        }

        std::optional<Value> value(int depth)
        {
            // The root has depth 1 and each container passes depth + 1, so with a limit of 64 an
            // element at level 65 is refused before its content is read. This bounds the recursion
            // too.
            if (depth > m_limits.maxDepth) {
                return fail(QStringLiteral("nested deeper than %1 levels").arg(m_limits.maxDepth));
            }
            const QString name = m_xml.name().toString();
            if (name == u"dict") {
                return dict(depth);
            }
            if (name == u"array") {
                return array(depth);
            }
            if (name == u"true" || name == u"false") {
                // Even an empty <true/> gives an end element, and text() has to consume it;
                // otherwise the enclosing container would take it for its own end.
                auto body = text();
                if (!body) {
                    return std::nullopt;
                }
                if (!body->trimmed().isEmpty()) {
                    return fail(QStringLiteral("text inside <%1>").arg(name));
                }
                return Value(name == u"true");
            }
            if (name != u"string" && name != u"integer" && name != u"real" && name != u"data"
                && name != u"date") {
                return fail(QStringLiteral("unknown element <%1>").arg(name));
            }
            auto body = text();
            if (!body) {
                return std::nullopt;
            }
            // A string keeps its white space exactly; the numbers and dates below are trimmed
            // first, so line breaks around them do no harm.
            if (name == u"string") {
                return Value(*body);
            }
            if (name == u"integer") {
                return integer(body->trimmed());
            }
            if (name == u"real") {
                return real(body->trimmed());
            }
            if (name == u"data") {
                return data(*body);
            }
            return date(body->trimmed());
        }

        std::optional<Value> integer(const QString& body)
        {
            bool ok = false;
            // Base 10 is fixed, so 0x10 is refused, and a number outside the 64-bit range fails
            // instead of wrapping. The message quotes at most 40 characters of the text.
            const qint64 n = body.toLongLong(&ok, 10);
            if (!ok) {
                return fail(QStringLiteral("not an integer: %1").arg(body.left(40)));
            }
            return Value(n);
        }

        std::optional<Value> real(const QString& body)
        {
            // The special values are matched by hand and without regard to case; they include the
            // spellings realText() writes, so they survive a round trip.
            const QString lower = body.toLower();
            if (lower == u"nan") {
                return Value(std::numeric_limits<double>::quiet_NaN());
            }
            if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity") {
                return Value(std::numeric_limits<double>::infinity());
            }
            if (lower == u"-inf" || lower == u"-infinity") {
                return Value(-std::numeric_limits<double>::infinity());
            }
            // The C locale, and no group separators: "1,5" is no number, not 15.
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            bool ok = false;
            const double d = c.toDouble(body, &ok);
            if (!ok) {
                return fail(QStringLiteral("not a real: %1").arg(body.left(40)));
            }
            return Value(d);
        }

        std::optional<Value> data(const QString& body)
        {
            QByteArray base64 = body.toLatin1();
            // The strict decoding below stops at any character outside the alphabet, line breaks
            // included, while data in a property list is commonly wrapped and indented.
            base64.removeIf([](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                return fail(QStringLiteral("data that is not base64"));
            }
            return Value(*decoded);
        }

        std::optional<Value> date(const QString& body)
        {
            QDateTime t = QDateTime::fromString(body, dateFormat);
            if (!t.isValid()) {
                return fail(QStringLiteral("not a date: %1").arg(body.left(40)));
            }
            // The text was parsed as local time. This relabels the same clock reading as UTC
            // without converting it: 12:00:00Z stays 12:00, whatever the machine's zone.
            t.setTimeSpec(Qt::UTC);
            return Value(t);
        }

        std::optional<Value> array(int depth)
        {
            Array items;
            while (true) {
                auto item = nextValue(depth + 1);
                if (!item) {
                    // The message decides: set, the item was broken and the whole array is
                    // dropped; empty, the parser stands on </array> and the items so far are the
                    // result, possibly none.
                    if (!m_message.isEmpty()) {
                        return std::nullopt;
                    }
                    return Value(items); // </array>
                }
                items.append(*item);
            }
        }

        std::optional<Value> dict(int depth)
        {
            Dict entries;
            while (true) {
                // Keys are looked for here and not through nextValue(), which would refuse <key>
                // as an unknown element.
                if (!nextElementOrEnd()) {
                    return std::nullopt;
                }
                if (m_xml.isEndElement()) {
                    return Value(entries);
                }
                if (m_xml.name() != u"key") {
                    return fail(QStringLiteral("<%1> where <key> was expected").arg(m_xml.name()));
                }
                auto key = text();
                if (!key) {
                    return std::nullopt;
                }
                auto item = nextValue(depth + 1);
                if (!item) {
                    // For <key>a</key></dict> the message is empty and this text is recorded; if
                    // the value was there but broken, its own message stays.
                    return fail(QStringLiteral("the key \"%1\" has no value").arg(key->left(40)));
                }
                // A repeated key replaces the earlier entry, so the last value wins.
                entries.insert(*key, *item);
            }
        }

        QXmlStreamReader m_xml;
        Limits m_limits;
        QString m_message;
    };

    // XML 1.0 cannot carry these characters, not even as references: they are written as U+FFFD so
    // that the file stays readable.
    QString xmlSafe(const QString& s)
    {
        QString out;
        out.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            // A proper surrogate pair is one character above U+FFFF and is copied whole. A lone
            // half falls through to the range test, which leaves out D800 to DFFF, and is
            // replaced.
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out += c;
                out += s[++i];
                continue;
            }
            const char16_t u = c.unicode();
            const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF)
                || (u >= 0xE000 && u <= 0xFFFD);
            out += allowed ? c : QChar(QChar::ReplacementCharacter);
        }
        return out;
    }

    void writeText(QXmlStreamWriter& w, const QString& element, const QString& text)
    {
        w.writeStartElement(element);
        // A carriage return would come back as a line feed: XML readers normalise line ends.
        const QString safe = xmlSafe(text);
        // The text goes out in runs between carriage returns, each return as a numeric reference:
        // for a, return, b the writer gets a, then &#13;, then b. The runs are escaped by the
        // writer; the reference must not be.
        qsizetype start = 0;
        for (qsizetype i = 0; i < safe.size(); ++i) {
            if (safe[i] == u'\r') {
                w.writeCharacters(safe.mid(start, i - start));
                w.writeEntityReference(QStringLiteral("#13"));
                start = i + 1;
            }
        }
        w.writeCharacters(safe.mid(start));
        w.writeEndElement();
    }

    QString realText(double d)
    {
        if (std::isnan(d)) {
            return QStringLiteral("nan");
        }
        if (std::isinf(d)) {
            return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        }
        // QString::number is the C locale's, whatever the process's locale.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }

    // Calls itself for the members of containers. The element names are those that Reader::value()
    // accepts, so the two must change together.
    void writeValue(QXmlStreamWriter& w, const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Bool:
            w.writeEmptyElement(*v.asBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case Value::Type::Integer:
            w.writeTextElement(QStringLiteral("integer"), QString::number(*v.asInteger()));
            break;
        case Value::Type::Real:
            w.writeTextElement(QStringLiteral("real"), realText(*v.asReal()));
            break;
        case Value::Type::String:
            writeText(w, QStringLiteral("string"), *v.asString());
            break;
        case Value::Type::Data:
            w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.asData()->toBase64()));
            break;
        case Value::Type::Date:
            // Converted to UTC first, because the format appends its Z whatever the zone.
            // Fractions of a second are not written.
            w.writeTextElement(QStringLiteral("date"), v.asDate()->toUTC().toString(dateFormat));
            break;
        case Value::Type::Array: {
            const Array items = *v.asArray();
            if (items.isEmpty()) {
                w.writeEmptyElement(QStringLiteral("array"));
                break;
            }
            w.writeStartElement(QStringLiteral("array"));
            for (const Value& item : items) {
                writeValue(w, item);
            }
            w.writeEndElement();
            break;
        }
        case Value::Type::Dict: {
            const Dict entries = *v.asDict();
            if (entries.isEmpty()) {
                w.writeEmptyElement(QStringLiteral("dict"));
                break;
            }
            w.writeStartElement(QStringLiteral("dict"));
            // The map iterates in key order, so equal dictionaries are written alike however they
            // were filled. Each key must come directly before its value, as dict() expects.
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
                writeText(w, QStringLiteral("key"), it.key());
                writeValue(w, it.value());
            }
            w.writeEndElement();
            break;
        }
        }
    }

} // namespace

std::optional<Value> readXml(const QByteArray& xml, ReadError* error, Limits limits)
{
    // Checked before any parsing; a document of exactly maxBytes still passes.
    if (xml.size() > limits.maxBytes) {
        if (error) {
            error->message = QStringLiteral("larger than %1 bytes").arg(limits.maxBytes);
        }
        return std::nullopt;
    }
    Reader reader(xml, limits);
    auto root = reader.read();
    // The caller's error is touched only on failure and may be null.
    if (!root && error) {
        error->message = reader.message();
    }
    return root;
}

QByteArray writeXml(const Value& root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The added line breaks and tabs fall between elements, where the reader skips white space, so
    // they never become part of a string.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // one tab per level
    w.writeStartDocument();
    // This DOCTYPE declares no entities itself, so openPlist() accepts it when the file is read
    // back.
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(w, root);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace plist

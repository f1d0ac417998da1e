#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

class QTextStream;

// User-visible texts. The English text is the key of every translation table; a text without a
// translation shows in English. On Linux a language's Linux.strings (English's when the language
// has no table) replaces the texts that name the Mac's things, under the same keys.
//
// L(text): the translation of text in the user's language; the empty text stays empty.
// LF(format, args...): L(format) filled with args, placeholders as in "%@", "%d", "%ld", "%f",
// "%.1f", "%%" and positional "%1$@". Formatting is type-safe:
//   - a translation whose placeholders (positions and kinds) differ from its English text's is not
//     used; the English format is filled instead, so a faulty table never crashes or misplaces data;
//   - each placeholder takes the argument of its position; a number for "%@" shows as its decimal
//     text, a text for a number placeholder shows as the text itself; a placeholder without an
//     argument shows nothing; arguments without a placeholder are left out.
QString L(const QString& text);

// One argument of LF: a text or a number, as the caller gave it.
class FormatArg {
public:
    enum class Kind { Text, Integer, Real };

    FormatArg(const QString& s)
        : m_kind(Kind::Text)
        , m_text(s)
    {
    }
    FormatArg(const char* s)
        : m_kind(Kind::Text)
        , m_text(QString::fromUtf8(s))
    {
    }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) FormatArg(T n)
        : m_kind(Kind::Integer)
        , m_integer(static_cast<qint64>(n))
    {
    }
    template <typename T>
    requires std::is_floating_point_v<T> FormatArg(T n)
        : m_kind(Kind::Real)
        , m_real(static_cast<double>(n))
    {
    }

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    qint64 integer() const { return m_integer; }
    double real() const { return m_real; }

private:
    Kind m_kind;
    QString m_text;
    qint64 m_integer = 0;
    double m_real = 0;
};

// Fills an already localised format; english is the format's English text, which decides whether
// the translation may be used.
QString formatLocalized(const QString& english, const QString& translated, const QList<FormatArg>& args);

template <typename... Args> QString LF(const QString& format, const Args&... args)
{
    if (format.isEmpty()) {
        return format;
    }
    return formatLocalized(format, L(format), QList<FormatArg> { FormatArg(args)... });
}

// A table of the platform's "Localizable.strings" format: "key" = "value"; pairs with C and line
// comments and backslash escapes, in UTF-8 or UTF-16 with a byte-order mark. keys keeps the file's
// order (a key given twice keeps its first place and its last value).
struct StringsTable {
    QStringList keys;
    QHash<QString, QString> values;
};

namespace Loc {

// Reads a table; nothing when the text is not a table of texts.
std::optional<StringsTable> readStrings(const QByteArray& data);
std::optional<StringsTable> readStringsFile(const QString& path);

// The strings check behind "--strings-check": every language table of the resource folder against
// the English one. Prints its findings to standard output; true when every language passes.
bool selfTest();
bool selfTest(const QString& resourceFolder, QTextStream& out);

// The sorted placeholder signature the strings check compares ("1@", "2d", ...).
QStringList placeholders(const QString& text);

// Where L looks: the table of the first of languages that the resource folder has (a language such
// as "de-DE" also matches "de"), else none (texts stay English). Called on first use with the
// platform's resource folder and the user's languages; tests call it to pick a table.
void useLanguage(const QString& resourceFolder, const QStringList& languages);
// The language folder L reads ("de"), empty when texts stay English.
QString currentLanguage();

} // namespace Loc

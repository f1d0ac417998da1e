/*
 * Translates the program's texts, with the English text itself as the key. The first call of L or
 * currentLanguage loads the table of the first system language that has a folder into one
 * process-wide Current, guarded by a shared mutex; useLanguage can replace it at any time.
 * formatLocalized then puts values into a translated format, after checking that it takes the same
 * arguments as the English one. The tables come from StringsParser, which turns down a whole file
 * on a syntax error, and selfTest compares each language's table with the English one.
 */
#include "main/core/localization.h"

#include "platform/plist/regular_file.h"
#include "platform/port/app_info.h"
#include "platform/port/platform.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

// ---------------------------------------------------------------------------------------------
// The table L reads

namespace {

// lock guards the other fields: readers such as L share it, while useLanguage takes it alone.
struct Current {
    std::shared_mutex lock;
    // False until the first useLanguage, then true even when no table was found, so that the
    // search isn't repeated at each text.
    bool chosen = false;
    // The folder's name without its ending, such as "de"; empty when no Localizable.strings was
    // loaded.
    QString language;
    QHash<QString, QString> values;
};

// Built on first use, so a text asked for while other globals are still being constructed finds it
// ready.
Current& current()
{
    static Current c;
    return c;
}

// Returns the name of the folder that serves language, or an empty string. It tries the code as
// given, then with underscores, then with hyphens, then cut at its first separator: "pt-BR" tries
// "pt-BR", "pt_BR" and at last "pt". It checks just that the strings file exists, not that it can
// be read.
QString folderFor(const QString& resourceFolder, const QString& language)
{
    if (language.isEmpty()) {
        return {};
    }
    QStringList names { language, QString(language).replace(u'-', u'_'),
        QString(language).replace(u'_', u'-') };
    const qsizetype cut = language.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut > 0) {
        names << language.left(cut);
    }
    for (const QString& name : names) {
        if (QFile::exists(resourceFolder + u'/' + name + QStringLiteral(".lproj/Localizable.strings"))) {
            return name;
        }
    }
    return {};
}

// The shared lock ends with the inner block, before useLanguage takes the exclusive one: a
// shared_mutex can't be upgraded, and holding it would deadlock. Two threads that both find
// nothing chosen each load and store a full table.
void chooseOnce()
{
    Current& c = current();
    {
        std::shared_lock read(c.lock);
        if (c.chosen) {
            return;
        }
    }
    QString folder;
    // platform() is asked for only once hasPlatform() has confirmed it; without one, the folder
    // fixed at build time serves.
    if (hasPlatform() && platform().appInfo) {
        folder = platform().appInfo->resourceFolder();
    } else {
        folder = QStringLiteral(MALVORY_SOURCE_RESOURCES);
    }
    Loc::useLanguage(folder, QLocale::system().uiLanguages());
}

} // namespace

// Builds the table in local variables and takes the lock just for the final assignments, so
// readers don't wait for the disk.
void Loc::useLanguage(const QString& resourceFolder, const QStringList& languages)
{
    QString language;
    QHash<QString, QString> values;
    for (const QString& wanted : languages) {
        language = folderFor(resourceFolder, wanted);
        if (!language.isEmpty()) {
            break;
        }
    }
    if (!language.isEmpty()) {
        if (auto table = readStringsFile(
                resourceFolder + u'/' + language + QStringLiteral(".lproj/Localizable.strings"))) {
            values = table->values;
        } else {
            // The folder exists but its table can't be read: the keys are shown, and the remaining
            // wanted languages aren't tried.
            language.clear();
        }
    }
#ifdef Q_OS_LINUX
    // Texts that name the Mac's things say this desktop's instead; the keys stay the English texts.
    const QString platformFolder = language.isEmpty() ? QStringLiteral("en") : language;
    if (const auto table
        = readStringsFile(resourceFolder + u'/' + platformFolder + QStringLiteral(".lproj/Linux.strings"))) {
        // insert replaces, so an entry here wins over the one from Localizable.strings.
        for (auto it = table->values.cbegin(); it != table->values.cend(); ++it) {
            values.insert(it.key(), it.value());
        }
    }
#endif
    Current& c = current();
    std::unique_lock write(c.lock);
    c.chosen = true;
    c.language = language;
    c.values = values;
}

// Gives the folder in use, not the language asked for: with "de-AT" wanted and just a "de" folder
// present, it is "de".
QString Loc::currentLanguage()
{
    chooseOnce();
    std::shared_lock read(current().lock);
    return current().language;
}

QString L(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    chooseOnce();
    Current& c = current();
    std::shared_lock read(c.lock);
    // A text without an entry is its own translation. The result is copied while the lock is held,
    // so a later useLanguage can't change it.
    return c.values.value(text, text);
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace {

// The kind of value a conversion reads. A translation must keep it, but may swap %d for %x, which
// share one.
enum class ArgClass { Object, Integer, Real };

// One "%..." of a format, parsed far enough to rebuild it safely for one value.
struct Placeholder {
    qsizetype start = 0;
    // Counts from the percent sign to the conversion letter, both included, so start + length is
    // where plain text goes on.
    qsizetype length = 0;
    bool literalPercent = false;
    int position = 0; // 1-based
    QString flags;
    QString width;
    QString precision; // with its dot, or empty
    QChar conversion;
    ArgClass argClass = ArgClass::Object;
};

// The list of accepted conversions. Others, such as %n and %p, or a * that would read one more
// argument, have no class, so parseFormat leaves them as plain text and they don't reach the C
// formatter.
std::optional<ArgClass> classOf(QChar conversion)
{
    switch (conversion.unicode()) {
    case '@':
    case 's':
    case 'S':
        return ArgClass::Object;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'c':
    case 'C':
        return ArgClass::Integer;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return ArgClass::Real;
    default:
        return std::nullopt;
    }
}

// Every well-formed placeholder of format, left to right; a "%" that starts none is plain text.
QList<Placeholder> parseFormat(const QString& format)
{
    QList<Placeholder> out;
    int counter = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto isDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
    while (i < n) {
        if (format[i] != u'%') {
            ++i;
            continue;
        }
        Placeholder p;
        p.start = i;
        qsizetype j = i + 1;
        if (j < n && format[j] == u'%') {
            p.literalPercent = true;
            p.length = 2;
            out << p;
            i = j + 1;
            continue;
        }
        // An optional position: digits and a dollar sign.
        qsizetype k = j;
        while (k < n && isDigit(format[k])) {
            ++k;
        }
        // Digits are a position only if a dollar sign follows. Otherwise j stays where it was and
        // they are read again below: in "%05d" the 0 becomes a flag and the 5 the width.
        if (k > j && k < n && format[k] == u'$') {
            p.position = format.mid(j, k - j).toInt();
            j = k + 1;
        }
        while (j < n && QStringLiteral("-+ #0'").contains(format[j])) {
            p.flags += format[j++];
        }
        while (j < n && isDigit(format[j])) {
            p.width += format[j++];
        }
        if (j < n && format[j] == u'.') {
            p.precision = QStringLiteral(".");
            ++j;
            while (j < n && isDigit(format[j])) {
                p.precision += format[j++];
            }
        }
        while (j < n && QStringLiteral("hlqLzjt").contains(format[j])) {
            ++j; // the length of the C type: values are converted here, so it does not matter
        }
        const auto cls = j < n ? classOf(format[j]) : std::nullopt;
        // Limits the width to four digits and the precision to three, as its dot counts too, which
        // bounds the length of the padding a format can ask for. Going on right after the percent
        // sign lets "5%, then %d" still find its %d.
        if (!cls || p.width.size() > 4 || p.precision.size() > 4) {
            i += 1; // not a placeholder: the percent sign shows as it is
            continue;
        }
        p.conversion = format[j];
        p.argClass = *cls;
        p.length = j + 1 - i;
        // A placeholder with its own position also moves the counter on: in "%2$@ %d" the %d is
        // the second placeholder and takes argument 2.
        if (p.position == 0) {
            p.position = ++counter;
        } else {
            ++counter;
        }
        out << p;
        i = j + 1;
    }
    return out;
}

// What each argument position must be: the comparison of an English format and its translation.
QList<QPair<int, ArgClass>> shape(const QList<Placeholder>& placeholders)
{
    QList<QPair<int, ArgClass>> out;
    for (const Placeholder& p : placeholders) {
        if (!p.literalPercent) {
            out << qMakePair(p.position, p.argClass);
        }
    }
    // Sorting lets a translation change the order of its values: "%d of %@" and "%2$@: %1$d" both
    // give (1, Integer), (2, Object). An argument used twice is listed twice, so both texts must
    // repeat it.
    std::sort(out.begin(), out.end());
    return out;
}

// A number as an object placeholder shows it: whole reals without a fraction, no exponent for
// ordinary sizes.
QString numberText(double v)
{
    // Below 1e15 a whole double fits a qint64 exactly, so 3.0 shows as "3". Other values get up to
    // 15 significant digits, which hides binary rounding: 0.1 + 0.2 shows as "0.3".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        return QString::number(static_cast<qint64>(v));
    }
    return QString::number(v, 'g', 15);
}

QString fill(const Placeholder& p, const FormatArg* arg)
{
    if (!arg) {
        return {};
    }
    // A text is shown as it is even where the format asks for a number, since the C formatter
    // could not read it. Width, flags and precision are ignored in this branch.
    if (p.argClass == ArgClass::Object || arg->kind() == FormatArg::Kind::Text) {
        switch (arg->kind()) {
        case FormatArg::Kind::Text:
            return arg->text();
        case FormatArg::Kind::Integer:
            return QString::number(arg->integer());
        case FormatArg::Kind::Real:
            return numberText(arg->real());
        }
    }
    // The conversion is rebuilt from parsed parts only, so the C formatter always gets the type it reads.
    const QString head = u'%' + p.flags + p.width + p.precision;
    if (p.argClass == ArgClass::Integer) {
        qint64 v = arg->integer();
        if (arg->kind() == FormatArg::Kind::Real) {
            const double r = arg->real();
            // Casting a double outside qint64's range is undefined, so it is clamped just inside;
            // NaN and infinities become 0.
            v = std::isfinite(r) ? static_cast<qint64>(std::clamp(r, -9.2e18, 9.2e18)) : 0;
        }
        if (p.conversion == u'c' || p.conversion == u'C') {
            const char32_t ch = char32_t(v);
            // A value that can't be a code point, zero included, gives no character at all.
            return v > 0 && v <= 0x10FFFF ? QString::fromUcs4(&ch, 1) : QString();
        }
        const QChar conv = p.conversion == u'i' ? QChar(u'd') : p.conversion;
        // The argument is passed as a long long, so "ll" stands in for whatever length the format
        // had: "%5hd" becomes "%5lld".
        return QString::asprintf(
            (head + QStringLiteral("ll") + conv).toLatin1().constData(), static_cast<long long>(v));
    }
    const double v = arg->kind() == FormatArg::Kind::Real ? arg->real() : static_cast<double>(arg->integer());
    return QString::asprintf((head + p.conversion).toLatin1().constData(), v);
}

// Copies the plain text between placeholders and puts each value in its place. The placeholders
// must come from this same format, as they are offsets into it. Inserted values aren't parsed
// again, so a "%d" inside a file name stays as it is.
QString fillFormat(
    const QString& format, const QList<Placeholder>& placeholders, const QList<FormatArg>& args)
{
    QString out;
    qsizetype at = 0;
    for (const Placeholder& p : placeholders) {
        out += QStringView(format).mid(at, p.start - at);
        if (p.literalPercent) {
            out += u'%';
        } else {
            // A position beyond the arguments, such as %3$@ with two values, leaves an empty text
            // instead of reading past the list.
            out += fill(p, p.position >= 1 && p.position <= args.size() ? &args[p.position - 1] : nullptr);
        }
        at = p.start + p.length;
    }
    out += QStringView(format).mid(at);
    return out;
}

} // namespace

// Falls back to the English format when the translation's placeholders don't match: "%d files"
// translated as "%@ Dateien" is shown in English, so a value isn't shown in a form the caller
// didn't intend.
QString formatLocalized(const QString& english, const QString& translated, const QList<FormatArg>& args)
{
    const QList<Placeholder> own = parseFormat(translated);
    if (translated == english) {
        return fillFormat(english, own, args);
    }
    const QList<Placeholder> original = parseFormat(english);
    if (shape(own) != shape(original)) {
        return fillFormat(english, original, args);
    }
    return fillFormat(translated, own, args);
}

// ---------------------------------------------------------------------------------------------
// The strings file reader

namespace {

// A byte order mark picks the encoding and is cut off; without one the data must be UTF-8.
// Malformed input gives no text rather than replacement characters.
std::optional<QString> decodeStrings(const QByteArray& data)
{
    auto decodeWith
        = [](QStringConverter::Encoding encoding, QByteArrayView bytes) -> std::optional<QString> {
        // Stateless makes a sequence cut off at the end of the data an error, instead of being
        // kept for a next call.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        return text;
    };
    const QByteArrayView bytes(data);
    if (bytes.startsWith("\xFF\xFE")) {
        return decodeWith(QStringConverter::Utf16LE, bytes.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return decodeWith(QStringConverter::Utf16BE, bytes.sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return decodeWith(QStringConverter::Utf8, bytes.sliced(3));
    }
    return decodeWith(QStringConverter::Utf8, bytes);
}

// A single pass over the text with the cursor m_i; the helpers move it past what they read. It
// keeps a reference, so the text must outlive the parser, and parse works once for each object.
class StringsParser {
public:
    explicit StringsParser(const QString& text)
        : m_s(text)
    {
    }

    std::optional<StringsTable> parse()
    {
        StringsTable table;
        // The result can be ignored here: a comment that never ends leaves the cursor on its
        // slash, and the loop's own skipSpace fails on it.
        skipSpace();
        // The whole table may stand in braces, as any dictionary of this format.
        bool braced = false;
        if (peek() == u'{') {
            braced = true;
            ++m_i;
        }
        for (;;) {
            if (!skipSpace()) {
                return std::nullopt;
            }
            if (atEnd()) {
                if (braced) {
                    return std::nullopt;
                }
                return table;
            }
            if (braced && peek() == u'}') {
                ++m_i;
                if (!skipSpace() || !atEnd()) {
                    return std::nullopt;
                }
                return table;
            }
            auto key = token();
            if (!key || !skipSpace()) {
                return std::nullopt;
            }
            QString value = *key; // "key"; alone means key = key
            if (peek() == u'=') {
                ++m_i;
                if (!skipSpace()) {
                    return std::nullopt;
                }
                auto v = token();
                if (!v || !skipSpace()) {
                    return std::nullopt;
                }
                value = *v;
            }
            // The semicolon is required after the last entry too.
            if (peek() != u';') {
                return std::nullopt;
            }
            ++m_i;
            // For a key that occurs twice, keys lists it once, at its first place, while values
            // keeps the last value.
            if (!table.values.contains(*key)) {
                table.keys << *key;
            }
            table.values.insert(*key, value);
        }
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    // At the end it gives the null character, which equals none of the signs parse compares it
    // with.
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }

    // White space and comments; false on a comment that never ends.
    bool skipSpace()
    {
        while (!atEnd()) {
            const QChar c = m_s[m_i];
            if (c.isSpace()) {
                ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'*') {
                const qsizetype end = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
                if (end < 0) {
                    return false;
                }
                m_i = end + 2;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'/') {
                while (!atEnd() && m_s[m_i] != u'\n' && m_s[m_i] != u'\r') {
                    ++m_i;
                }
            } else {
                break;
            }
        }
        return true;
    }

    // What may stand without quotes. The slash is among it, so "a//b" is one token: comments are
    // recognised just between tokens.
    static bool isBareChar(QChar c)
    {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("_$+/:.-").contains(c);
    }

    // Reads one key or value, quoted or bare. A quoted one may be empty; no bare character at the
    // cursor is an error.
    std::optional<QString> token()
    {
        if (peek() == u'"') {
            ++m_i;
            return quoted();
        }
        const qsizetype start = m_i;
        while (!atEnd() && isBareChar(m_s[m_i])) {
            ++m_i;
        }
        if (m_i == start) {
            return std::nullopt;
        }
        return m_s.mid(start, m_i - start);
    }

    static int hexValue(QChar c)
    {
        if (c >= u'0' && c <= u'9') {
            return c.unicode() - '0';
        }
        if (c >= u'a' && c <= u'f') {
            return c.unicode() - 'a' + 10;
        }
        if (c >= u'A' && c <= u'F') {
            return c.unicode() - 'A' + 10;
        }
        return -1;
    }

    // Starts behind the opening quote and returns at the closing one, with escapes replaced; line
    // breaks inside are kept. Text that ends first is an error.
    std::optional<QString> quoted()
    {
        QString out;
        while (!atEnd()) {
            const QChar c = m_s[m_i++];
            if (c == u'"') {
                return out;
            }
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd()) {
                return std::nullopt;
            }
            const QChar e = m_s[m_i++];
            switch (e.unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 't':
                out += u'\t';
                break;
            case 'r':
                out += u'\r';
                break;
            case 'a':
                out += u'\a';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'v':
                out += u'\v';
                break;
            case 'U':
            case 'u': {
                // Four hex digits: a UTF-16 unit, so a pair of escapes makes one character.
                char16_t unit = 0;
                int digits = 0;
                while (digits < 4 && !atEnd() && hexValue(m_s[m_i]) >= 0) {
                    unit = char16_t(unit * 16 + hexValue(m_s[m_i++]));
                    ++digits;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                out += QChar(unit);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    int v = e.unicode() - '0';
                    // Up to three octal digits in all: "\101" goes 1, 8, 65 and gives A. The
                    // largest, 0777, is 511 and fits one unit.
                    for (int d = 0; d < 2 && !atEnd() && m_s[m_i] >= u'0' && m_s[m_i] <= u'7'; ++d) {
                        v = v * 8 + (m_s[m_i++].unicode() - '0');
                    }
                    out += QChar(char16_t(v));
                } else {
                    out += e; // \" \\ \' and any other character stand for themselves
                }
            }
        }
        return std::nullopt;
    }

    const QString& m_s;
    qsizetype m_i = 0;
};

} // namespace

std::optional<StringsTable> Loc::readStrings(const QByteArray& data)
{
    const auto text = decodeStrings(data);
    if (!text) {
        return std::nullopt;
    }
    // text is a local that lives through the parse, as the parser only refers to it.
    return StringsParser(*text).parse();
}

std::optional<StringsTable> Loc::readStringsFile(const QString& path)
{
    // A table is small; a file that is not (or a device, a FIFO) is not a table.
    const RegularFileRead file = readRegularFile(path, 16 * 1024 * 1024);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return std::nullopt;
    }
    return readStrings(file.bytes);
}

// ---------------------------------------------------------------------------------------------
// The strings check

QStringList Loc::placeholders(const QString& text)
{
    // Knows just %@, %d and %%, each with an optional position, unlike parseFormat: a "%.1f" isn't
    // listed. Matching "%%" as a whole keeps "%%d" from counting as a %d. "%d of %@" and "%2$@:
    // %1$d" both give "1d", "2@" once sorted.
    static const QRegularExpression re(QStringLiteral("%(?:(\\d+)\\$)?([@d]|%)"));
    QStringList out;
    if (!re.isValid()) {
        return out;
    }
    int n = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(2) == QStringLiteral("%")) {
            continue;
        }
        ++n;
        const QString position = m.captured(1).isEmpty() ? QString::number(n) : m.captured(1);
        out << position + m.captured(2);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// An empty text counts as blank too.
bool blank(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

// Without a readable English table it stops at once, as there is nothing to compare with. After
// that a failing language doesn't end the run, so out gets a line for each one, and the result is
// true just when none has a problem.
bool Loc::selfTest(const QString& resourceFolder, QTextStream& out)
{
    if (resourceFolder.isEmpty()) {
        out << "FAIL no English file\n";
        return false;
    }
    const auto english = readStringsFile(resourceFolder + QStringLiteral("/en.lproj/Localizable.strings"));
    if (!english) {
        out << "FAIL no English file\n";
        return false;
    }
    QStringList folders;
    // Takes files and hidden entries as well: whatever ends in .lproj must hold a readable table,
    // or it is reported.
    for (const QString& name :
        QDir(resourceFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name.endsWith(QStringLiteral(".lproj")) && name != QStringLiteral("en.lproj")) {
            folders << name;
        }
    }
    std::sort(folders.begin(), folders.end()); // QString's operator< compares UTF-16 units
    if (folders.isEmpty()) {
        out << "FAIL no language files\n";
        return false;
    }
    bool ok = true;
    for (const QString& folder : folders) {
        const auto table
            = readStringsFile(resourceFolder + u'/' + folder + QStringLiteral("/Localizable.strings"));
        if (!table) {
            out << "FAIL " << folder << " can't be read\n";
            ok = false;
            continue;
        }
        QStringList problems;
        for (const QString& key : english->keys) {
            if (!table->values.contains(key)) {
                problems << QStringLiteral("missing: ") + key;
            }
        }
        for (const QString& key : table->keys) {
            if (!english->values.contains(key)) {
                problems << QStringLiteral("extra: ") + key;
            }
        }
        for (const QString& key : english->keys) {
            // Compares just the keys both tables have; a missing one is already listed above.
            if (table->values.contains(key) && placeholders(key) != placeholders(table->values.value(key))) {
                problems << QStringLiteral("values differ: ") + key;
            }
        }
        for (const QString& key : table->keys) {
            // A blank translation is accepted only where the key itself is blank.
            if (blank(table->values.value(key)) && !blank(key)) {
                problems << QStringLiteral("empty: ") + key;
            }
        }
        out << (problems.isEmpty() ? "ok  " : "FAIL") << ' ' << folder << ' ' << table->keys.size()
            << " texts\n";
        // Prints at most ten problems for a language; the verdict counts them all.
        for (qsizetype i = 0; i < problems.size() && i < 10; ++i) {
            out << "      " << problems[i] << '\n';
        }
        if (!problems.isEmpty()) {
            ok = false;
        }
    }
    return ok;
}

// Without a platform the folder stays empty, which the other selfTest reports as a failure; the
// build-time folder of chooseOnce isn't used here.
bool Loc::selfTest()
{
    QTextStream out(stdout);
    QString folder;
    if (hasPlatform() && platform().appInfo) {
        folder = platform().appInfo->resourceFolder();
    }
    const bool ok = selfTest(folder, out);
    out.flush();
    return ok;
}

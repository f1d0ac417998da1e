/*
 * Checks the property list reader and writer against each other and against fixed XML text. Values
 * go through writeXml and back through readXml, while hand-written documents, mostly wrapped by
 * document(), show what the reader accepts and refuses. A refused document gives an empty result
 * and a message in ReadError. CommaLocale changes process-wide settings for one test and puts them
 * back when it ends.
 */
#include "platform/plist/plist.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The body goes in as it is, unescaped, so that tests can also build broken documents.
QByteArray document(const QByteArray& body)
{
    return header + "<plist version=\"1.0\">" + body + "</plist>\n";
}

// Equality that also holds for not-a-number.
bool same(const plist::Value& a, const plist::Value& b)
{
    // NaN is unequal to itself, so a plain comparison would fail a NaN that came back correctly.
    if (a.isReal() && b.isReal() && std::isnan(*a.asReal()) && std::isnan(*b.asReal())) {
        return true;
    }
    return a == b;
}

QString show(const plist::Value& v)
{
    return QString::fromUtf8(plist::writeXml(v));
}

// Sets a comma-decimal locale for the C library and for Qt while it lives.
class CommaLocale {
public:
    CommaLocale()
    {
        // A null locale only asks for the current name. The text is copied because a later
        // setlocale call may overwrite it.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previous = previous ? previous : "C";
        // de_DE may not be generated on this machine; Qt's default locale is set either way.
        m_cLocale
            = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "de_DE") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_qtPrevious);
    }
    bool cLibrarySwitched() const { return m_cLocale; }

private:
    std::string m_previous;
    // A default-constructed QLocale is a copy of the current default, and members are set up
    // before the constructor's body, so this holds the locale from before the switch.
    QLocale m_qtPrevious;
    bool m_cLocale = false;
};

} // namespace

TEST(PropertyList, EveryTypeSurvivesARoundTrip)
{
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.append(char(i));
    }
    // The qint64 casts choose integers where a bare 1.0 is a real. Some strings need care in XML:
    // a parser turns a bare carriage return into a line feed unless it is written as a character
    // reference, and ]]> may not stand unescaped in text. The byte array holds all 256 byte
    // values, and 5e-324 is the smallest positive double.
    const QList<plist::Value> values = {
        true,
        false,
        qint64(0),
        qint64(-42),
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        0.5,
        -0.25,
        1.0,
        0.1,
        1e300,
        5e-324,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        u""_s,
        u"plain"_s,
        u"  spaces kept  "_s,
        u"<b>&amp; \"quoted\" 'single' ]]>"_s,
        u"line\nbreaks\r\nand\ttabs\r"_s,
        u"Zürich 東京 🙂"_s,
        QByteArray(),
        bytes,
        date,
        plist::Array {},
        plist::Dict {},
        plist::Array { qint64(1), u"two"_s, 3.0, plist::Array { true } },
        plist::Dict { { u"b"_s, qint64(2) }, { u"a"_s, plist::Dict { { u"nested"_s, u"yes"_s } } },
            { u"<key & more>"_s, plist::Array { date, bytes } }, { u""_s, false } },
    };
    for (const plist::Value& v : values) {
        const QByteArray xml = plist::writeXml(v);
        plist::ReadError error;
        auto back = plist::readXml(xml, &error);
        // The result is dereferenced below, so a failed read has to end the test here.
        ASSERT_TRUE(back) << qPrintable(error.message) << "\n" << xml.constData();
        EXPECT_TRUE(same(*back, v)) << "wrote " << xml.constData() << "read " << qPrintable(show(*back));
        // The type is checked apart from the value: 1.0 must come back as a real and qint64(0) as
        // an integer.
        EXPECT_EQ(back->type(), v.type());
        // Inside a dictionary too, as a defaults domain holds it.
        auto inDict = plist::readXml(plist::writeXml(plist::Dict { { u"k"_s, v } }));
        ASSERT_TRUE(inDict);
        EXPECT_TRUE(same(inDict->asDict()->value(u"k"_s), v)) << xml.constData();
    }
}

TEST(PropertyList, WritesApplesFormat)
{
    const QByteArray xml = plist::writeXml(plist::Dict { { u"barTop"_s, true }, { u"barHeight"_s, 40.0 },
        { u"titleBarAction"_s, qint64(1) }, { u"weatherCity"_s, u"Oslo"_s } });
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << xml.constData();
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
    // 40.0 is written without a fraction, so the tag alone tells the reader that it is a real.
    EXPECT_TRUE(xml.contains("<key>barHeight</key>\n\t\t<real>40</real>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>barTop</key>\n\t\t<true/>"));
    EXPECT_TRUE(xml.contains("<integer>1</integer>"));
    EXPECT_TRUE(xml.contains("<string>Oslo</string>"));
}

TEST(PropertyList, WholeRealsStayReals)
{
    // The same digit is read under two tags: the element decides the type, not the look of the
    // number.
    auto back = plist::readXml(document("<real>2</real>"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isReal());
    EXPECT_EQ(back->asReal(), 2.0);
    auto integer = plist::readXml(document("<integer>2</integer>"));
    ASSERT_TRUE(integer);
    EXPECT_TRUE(integer->isInteger());
}

TEST(PropertyList, RealsIgnoreACommaDecimalLocale)
{
    CommaLocale comma;
    // Without the C locale the test still runs, since Qt's half of the switch needs nothing
    // installed.
    if (!comma.cLibrarySwitched()) {
        std::fprintf(stderr, "note: de_DE is not installed; only Qt's locale is German here\n");
    }
    // Proves that the switch took effect; otherwise the checks below would pass without testing
    // anything.
    EXPECT_EQ(QLocale().toString(0.5), u"0,5"_s) << "the locale did not switch";
    const QByteArray xml = plist::writeXml(plist::Dict { { u"opacity"_s, 0.5 }, { u"big"_s, 1234567.5 } });
    EXPECT_TRUE(xml.contains("<real>0.5</real>")) << xml.constData();
    // This number has eight significant digits, so six-digit formatting would give 1.23457e+06,
    // and German formatting could add group separators as well as a comma.
    EXPECT_TRUE(xml.contains("<real>1234567.5</real>")) << xml.constData();
    auto back = plist::readXml(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->asDict()->value(u"opacity"_s), plist::Value(0.5));
    EXPECT_EQ(back->asDict()->value(u"big"_s), plist::Value(1234567.5));
    EXPECT_FALSE(plist::readXml(document("<real>0,5</real>"))) << "a comma is no decimal point in the format";
}

TEST(PropertyList, ReadsAHandWrittenFile)
{
    const QByteArray xml
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<!-- written by hand -->\n"
          "<plist version=\"1.0\">\n"
          "<dict>\n"
          "\t<key>data</key>\n"
          "\t<data>\n\tSGVs\n\tbG8=\n\t</data>\n"
          "\t<key>when</key><date>2001-01-01T00:00:00Z</date>\n"
          "\t<!-- a comment between entries -->\n"
          "\t<key>text</key><string>a &lt; b &amp;&amp; &#x263A; <![CDATA[<raw>]]></string>\n"
          "\t<key>n</key><integer> -7 </integer>\n"
          "\t<key>r</key><real>1e3</real>\n"
          "\t<key>off</key><false></false>\n"
          "</dict>\n"
          "</plist>\n";
    plist::ReadError error;
    auto back = plist::readXml(xml, &error);
    ASSERT_TRUE(back) << qPrintable(error.message);
    const plist::Dict d = *back->asDict();
    // Line breaks and tabs inside the data element are skipped, which leaves SGVsbG8=, the base64
    // form of Hello.
    EXPECT_EQ(d.value(u"data"_s), plist::Value(QByteArray("Hello")));
    EXPECT_EQ(d.value(u"when"_s), plist::Value(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)));
    // Escapes, a numeric character reference and a CDATA section all join into one string.
    EXPECT_EQ(d.value(u"text"_s), plist::Value(u"a < b && ☺ <raw>"_s));
    // Spaces around the digits are accepted, unlike a fraction or an empty element, which are
    // refused further down.
    EXPECT_EQ(d.value(u"n"_s), plist::Value(qint64(-7)));
    EXPECT_EQ(d.value(u"r"_s), plist::Value(1000.0));
    EXPECT_EQ(d.value(u"off"_s), plist::Value(false));
}

namespace {
// One document the reader must refuse; what names the case in failure messages.
struct Refusal {
    const char* what;
    QByteArray xml;
};
} // namespace

TEST(PropertyList, RefusesWhatIsNotAPropertyList)
{
    // Each level repeats the one below 16 times, so expanding &c; would give 16 * 16 = 256 copies
    // of the first text.
    const QByteArray laughs = "<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE plist [\n"
                              " <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                              " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                              " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                              "]>\n"
                              "<plist version=\"1.0\"><string>&c;</string></plist>\n";
    const QByteArray external = "<?xml version=\"1.0\"?>\n"
                                "<!DOCTYPE plist [ <!ENTITY secret SYSTEM \"file:///etc/passwd\"> ]>\n"
                                "<plist version=\"1.0\"><string>&secret;</string></plist>\n";
    // The body is valid and does not use the entity, so the declaration alone has to be the reason
    // for refusal.
    const QByteArray unused = "<?xml version=\"1.0\"?>\n"
                              "<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>\n"
                              "<plist version=\"1.0\"><true/></plist>\n";
    // Most cases break one rule in an otherwise good document. Chopping 9 characters removes the
    // closing plist tag and its newline, and 9223372036854775808 is one more than a qint64 can
    // hold.
    const QList<Refusal> cases = {
        { "empty input", "" },
        { "not XML", "settings: yes" },
        { "truncated", document("<dict><key>a</key><true/>").chopped(9) },
        { "unclosed element", header + "<plist version=\"1.0\"><dict><key>a</key><true/></plist>" },
        { "another root", header + "<html><true/></html>" },
        { "empty plist", document("") },
        { "two values", document("<true/><false/>") },
        { "text beside the value", document("<true/>oops") },
        { "unknown element", document("<float>1</float>") },
        { "key without value", document("<dict><key>a</key></dict>") },
        { "value without key", document("<dict><true/></dict>") },
        { "text between entries", document("<dict>x<key>a</key><true/></dict>") },
        { "element inside a string", document("<string>a<b/></string>") },
        { "text inside true", document("<true>no</true>") },
        { "integer that is a word", document("<integer>ten</integer>") },
        { "integer with a fraction", document("<integer>1.5</integer>") },
        { "integer out of range", document("<integer>9223372036854775808</integer>") },
        { "empty integer", document("<integer></integer>") },
        { "real that is a word", document("<real>half</real>") },
        { "real with a comma", document("<real>0,5</real>") },
        { "real with a group separator", document("<real>1,000.5</real>") },
        { "data that is not base64", document("<data>!!not base64!!</data>") },
        { "date that is no date", document("<date>yesterday</date>") },
        { "date out of calendar", document("<date>2024-02-30T00:00:00Z</date>") },
        { "entity expansion", laughs },
        { "external entity", external },
        { "entity declaration, unused", unused },
        { "undeclared entity", document("<string>&nbsp;</string>") },
        { "content after the document", document("<true/>") + "<plist><true/></plist>" },
    };
    for (const Refusal& c : cases) {
        plist::ReadError error;
        auto value = plist::readXml(c.xml, &error);
        // On a wrong acceptance the message shows what was read; the value is touched only if
        // there is one.
        EXPECT_FALSE(value) << c.what << " was read as " << (value ? qPrintable(show(*value)) : "");
        EXPECT_FALSE(error.message.isEmpty()) << c.what;
    }
}

TEST(PropertyList, DepthLimit)
{
    // Wraps a true value in the given number of containers, dictionaries at even levels and arrays
    // at odd ones, so both kinds must count towards the depth. The closing tags follow in reverse
    // order: nested(2) gives a dictionary that holds an array that holds true.
    auto nested = [](int levels) {
        QByteArray body;
        for (int i = 0; i < levels; ++i) {
            body += i % 2 ? "<array>" : "<dict><key>k</key>";
        }
        body += "<true/>";
        for (int i = levels - 1; i >= 0; --i) {
            body += i % 2 ? "</array>" : "</dict>";
        }
        return document(body);
    };
    // Depth first, then size in bytes; the size is generous here so that only the depth can cause
    // a refusal.
    const plist::Limits limits { 8, 1024 * 1024 };
    // The innermost value counts as a level of its own.
    EXPECT_TRUE(plist::readXml(nested(7), nullptr, limits));
    plist::ReadError error;
    // Eight containers and the value inside make nine levels, one too many, while nested(7) makes
    // exactly eight.
    EXPECT_FALSE(plist::readXml(nested(8), &error, limits));
    EXPECT_TRUE(error.message.contains(u"deeper than 8"_s)) << qPrintable(error.message);
    // The default limit refuses a document nested ten thousand deep without exhausting the stack.
    EXPECT_FALSE(plist::readXml(nested(10000)));
}

TEST(PropertyList, SizeLimit)
{
    const QByteArray xml = document("<string>" + QByteArray(200, 'x') + "</string>");
    // The size limit is inclusive and covers the whole document, header included: the exact size
    // passes and one byte less is refused. A depth of 64 is far more than this document needs.
    EXPECT_TRUE(plist::readXml(xml, nullptr, plist::Limits { 64, xml.size() }));
    plist::ReadError error;
    EXPECT_FALSE(plist::readXml(xml, &error, plist::Limits { 64, xml.size() - 1 }));
    EXPECT_FALSE(error.message.isEmpty());
}

TEST(PropertyList, CharactersXmlCannotCarryAreReplacedNotFatal)
{
    // XML 1.0 allows neither the bell character nor NUL, nor half of a surrogate pair. Each is
    // replaced one for one with U+FFFD, so the text around them survives and the document stays
    // readable.
    const QString title = u"bell\u0007 and NUL"_s + QChar(0) + QChar(0xD800) + u"end"_s;
    const QByteArray xml = plist::writeXml(plist::Dict { { u"t"_s, title } });
    auto back = plist::readXml(xml);
    ASSERT_TRUE(back) << xml.constData();
    EXPECT_EQ(back->asDict()->value(u"t"_s), plist::Value(u"bell\uFFFD and NUL\uFFFD\uFFFDend"_s));
}

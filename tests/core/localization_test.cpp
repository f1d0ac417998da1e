/*
 * Drives the lookup, filling and checking of translated texts with fixture folders, with the
 * program's own resource folder, and with byte strings and temporary files made in the tests.
 * Loc::useLanguage picks a folder and a language for the whole process, and L and LF then read
 * from that choice, so it has to be called first; the LocalizationTest fixture puts English back
 * afterwards. The formatter, the strings reader, the placeholder signatures and the folder check
 * take all they need as arguments, and are tested mainly through tables of named cases.
 */
#include "main/core/localization.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <clocale>

#include <sys/stat.h>

namespace {

// Names each case of a table after its name field.
const auto byName = [](const auto& info) { return std::string(info.param.name); };

// The build has to define MALVORY_TEST_DATA as a string literal: the two literals are joined at
// compile time, before QStringLiteral makes one text of them.
const QString kFixtures = QStringLiteral(MALVORY_TEST_DATA "/strings");

// Runs the strings check over a folder; returns what it printed.
QString check(const QString& folder, bool* passed)
{
    // The stream writes through a pointer to this text, so the text is declared first and outlives
    // it.
    QString printed;
    QTextStream out(&printed);
    *passed = Loc::selfTest(folder, out);
    out.flush();
    return printed;
}

// The chosen language outlives a test, so a test that calls useLanguage belongs on this fixture;
// otherwise a later test in the same process could read German texts.
class LocalizationTest : public ::testing::Test {
protected:
    // Back to the English texts, as every test starts.
    void TearDown() override
    {
        // The folder is part of the shared state too: many tests point it at the fixtures, so it
        // is set back together with the language.
        Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// L and LF

TEST_F(LocalizationTest, EmptyTextStaysEmpty)
{
    // A table is loaded first, so that the empty text meets a real translation and not just the
    // English fallback.
    Loc::useLanguage(kFixtures + QStringLiteral("/ok"), { QStringLiteral("de") });
    EXPECT_EQ(L(QString()), QString());
    // The argument has no placeholder to go to and must leave no trace.
    EXPECT_EQ(LF(QString(), 3), QString());
}

TEST_F(LocalizationTest, TextsComeFromTheUsersLanguage)
{
    // The only translation in this folder is de.lproj, so de-DE finds it by its language part,
    // without the region.
    Loc::useLanguage(kFixtures + QStringLiteral("/ok"), { QStringLiteral("de-DE") });
    EXPECT_EQ(Loc::currentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(L(QStringLiteral("Close")), QStringLiteral("Schließen"));
    // Keys are the English texts themselves, so a key without an entry can be shown as it is.
    EXPECT_EQ(L(QStringLiteral("Not in any table")), QStringLiteral("Not in any table"));
    // The format is looked up with its placeholders still in it, and 3 and 5 go into the German
    // text afterwards.
    EXPECT_EQ(LF(QStringLiteral("%@ of %@"), 3, 5), QStringLiteral("3 von 5"));
}

TEST_F(LocalizationTest, ALanguageWithoutTableShowsEnglish)
{
    // Neither language has a table here. The current language then reads as an empty text, not as
    // "en", and LF still fills the English key.
    Loc::useLanguage(kFixtures + QStringLiteral("/ok"), { QStringLiteral("fr"), QStringLiteral("ja") });
    EXPECT_EQ(Loc::currentLanguage(), QString());
    EXPECT_EQ(L(QStringLiteral("Close")), QStringLiteral("Close"));
    EXPECT_EQ(LF(QStringLiteral("%@ of %@"), 3, 5), QStringLiteral("3 of 5"));
}

TEST_F(LocalizationTest, TheFirstLanguageWithATableWins)
{
    // The list is in order of preference: fr has no table here and is passed over, and the search
    // goes on to de instead of settling for English.
    Loc::useLanguage(kFixtures + QStringLiteral("/ok"), { QStringLiteral("fr"), QStringLiteral("de") });
    EXPECT_EQ(L(QStringLiteral("Close")), QStringLiteral("Schließen"));
}

TEST_F(LocalizationTest, ShippedGermanTableIsUsedForGermanUsers)
{
    // The underscore spelling of POSIX locale names must find the same table as the hyphen in
    // de-DE.
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("de_DE") });
    EXPECT_EQ(Loc::currentLanguage(), QStringLiteral("de"));
}

// On this desktop the texts that name the Mac's things name the file manager, the system monitor
// and the computer, in English and in German; the keys the program uses stay the same.
TEST_F(LocalizationTest, TextsNameThisDesktopsThings)
{
    const struct {
        const char* language;
        const char* key;
        const char* shown;
    } cases[] = {
        { "en", "Show in Finder", "Show in the file manager" },
        { "en", "Open Activity Monitor", "Open the system monitor" },
        { "en", "Always on: your Mac won't sleep or dim. Click to turn off.",
            "Always on: this computer won't sleep or dim. Click to turn off." },
        { "en", "Terminal", "Terminal" },
        { "de", "Show in Finder", "Im Dateimanager anzeigen" },
        { "de", "Lock the Mac", "Den Computer sperren" },
        { "de", "Terminal", "Terminal" },
    };
    for (const auto& c : cases) {
        Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QString::fromUtf8(c.language) });
        // One loop runs all the rows, so the language and the key go into the message; the failing
        // line alone would not tell the rows apart.
        EXPECT_EQ(L(QString::fromUtf8(c.key)), QString::fromUtf8(c.shown)) << c.language << ' ' << c.key;
    }
    // A language without a table of its own reads the English one.
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("fr") });
    // The key must match down to the ellipsis and the dash, because LF looks it up before it puts
    // the 5 in.
    EXPECT_EQ(LF(QString::fromUtf8("… %@ more — open in Finder"), 5),
        QString::fromUtf8("… 5 more — open in the file manager"));
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("de") });
    // The quotation marks belong to the table's text, which lets German use its own pair and move
    // the name to the front; LF fills in just the name.
    EXPECT_EQ(LF(QString::fromUtf8("Open “%@” in Finder"), QStringLiteral("Bilder")),
        QString::fromUtf8("„Bilder“ im Dateimanager öffnen"));
}

// A FIFO would hold the reader until something wrote to it; neither it nor a folder is a table.
TEST(StringsFile, OnlyARegularFileIsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.strings"));
    // This has to stop the test on failure: without a FIFO the next check would pass merely
    // because the path does not exist.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(Loc::readStringsFile(fifo));
    EXPECT_FALSE(Loc::readStringsFile(dir.path()));
    EXPECT_FALSE(Loc::readStringsFile(dir.filePath(QStringLiteral("missing.strings"))));
    // A regular file in the same folder is read at the end, which shows that the refusals above
    // come from the kind of file and not from the folder.
    const QString plain = dir.filePath(QStringLiteral("plain.strings"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\"Cancel\" = \"Abbrechen\";\n");
    // Closing writes out what QFile still holds back, so that the reader finds the whole line.
    file.close();
    const auto table = Loc::readStringsFile(plain);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->values.value(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
}

// Every text of the desktop's tables replaces a text the program has, with the same placeholders.
TEST(StringsCheck, DesktopTablesReplaceKnownTexts)
{
    const QString resources = QStringLiteral(MALVORY_SOURCE_RESOURCES);
    // This table stands for the texts the program has: an override whose key is not in it would
    // replace nothing.
    const auto english = Loc::readStringsFile(resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(english);
    for (const char* language : { "en", "de" }) {
        const auto table = Loc::readStringsFile(
            resources + u'/' + QString::fromUtf8(language) + QStringLiteral(".lproj/Linux.strings"));
        ASSERT_TRUE(table) << language;
        // An empty table would skip the loop below and pass with nothing checked.
        EXPECT_FALSE(table->keys.isEmpty()) << language;
        for (const QString& key : table->keys) {
            EXPECT_TRUE(english->values.contains(key)) << language << ' ' << key.toStdString();
            // The key is the English text, so its own placeholders are the measure. Signatures are
            // ordered by position, so a translation may still swap its placeholders.
            EXPECT_EQ(Loc::placeholders(table->values.value(key)), Loc::placeholders(key))
                << language << ' ' << key.toStdString();
        }
    }
}

// One call of formatLocalized. The english text is the fallback for a translated one whose
// placeholders do not agree with it. GoogleTest builds the test's name from the name field, so it
// must be unique in the table and hold only letters and digits.
struct FormatCase {
    const char* name;
    QString english;
    QString translated;
    QList<FormatArg> args;
    QString expected;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> { };

TEST_P(FormatTest, FillsTheFormat)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatLocalized(c.english, c.translated, c.args), c.expected);
}

// "%2$@ von %1$@" takes the second argument first, so { 3, 5 } gives "5 von 3". A translation
// whose placeholders differ in number or kind is dropped for the English text: "%@ insgesamt"
// would lose the 5, so "3 of 5" is shown. Arguments are turned into what the placeholder asks for:
// 42.9 under %d is cut to 42, and 2 under %.1f becomes 2.0. A missing argument shows as nothing, a
// spare one is ignored, and a placeholder that cannot be read stays as text.
INSTANTIATE_TEST_SUITE_P(LF, FormatTest,
    ::testing::Values(FormatCase { "ObjectsTakeNumbers", "%@ of %@", "%@ of %@", { 3, 5 }, "3 of 5" },
        FormatCase { "ObjectsTakeTexts", "Open %@", "Open %@", { "Mail" }, "Open Mail" },
        FormatCase { "SwappedPositions", "%@ of %@", "%2$@ von %1$@", { 3, 5 }, "5 von 3" },
        FormatCase { "DroppedPlaceholderFallsBackToEnglish", "%@ of %@", "%@ insgesamt", { 3, 5 }, "3 of 5" },
        FormatCase {
            "ExtraPlaceholderFallsBackToEnglish", "%@ windows", "%@ Fenster %@ %@", { 3 }, "3 windows" },
        FormatCase { "OtherKindFallsBackToEnglish", "%@ windows", "%d Fenster", { "many" }, "many windows" },
        FormatCase { "Integer", "%d windows", "%d windows", { 12 }, "12 windows" },
        FormatCase { "LongInteger", "%ld bytes", "%ld bytes", { qint64(5000000000LL) }, "5000000000 bytes" },
        FormatCase { "Real", "%f", "%f", { 0.5 }, "0.500000" },
        FormatCase { "Precision", "%.1f °C", "%.1f °C", { 21.26 }, "21.3 °C" },
        FormatCase { "IntegerForARealPlaceholder", "%.1f GB", "%.1f GB", { 2 }, "2.0 GB" },
        FormatCase { "RealForAnIntegerPlaceholder", "%d%%", "%d%%", { 42.9 }, "42%" },
        FormatCase { "RealAsObject", "%@", "%@", { 2.5 }, "2.5" },
        FormatCase { "WholeRealAsObject", "%@", "%@", { 3.0 }, "3" },
        FormatCase {
            "TextForANumberPlaceholderShowsTheText", "%d windows", "%d windows", { "many" }, "many windows" },
        FormatCase { "EscapedPercent", "100%% done", "100%% fertig", {}, "100% fertig" },
        FormatCase { "MissingArgumentShowsNothing", "%@ of %@", "%@ of %@", { 3 }, "3 of " },
        FormatCase { "ExtraArgumentsAreLeftOut", "%@", "%@", { 1, 2, 3 }, "1" },
        FormatCase { "PositionBeyondTheArguments", "%9$@!", "%9$@!", { 1 }, "!" },
        FormatCase { "PercentAtTheEnd", "50%", "50%", {}, "50%" },
        FormatCase { "UnknownConversionStaysText", "%k and %@", "%k and %@", { 1 }, "%k and 1" },
        FormatCase { "HugeWidthStaysText", "%99999d", "%99999d", { 1 }, "%99999d" },
        FormatCase { "NoArgumentsNoPlaceholders", "Close", "Schließen", {}, "Schließen" }),
    byName);

TEST_F(LocalizationTest, RealsIgnoreTheLocale)
{
    // With a null pointer setlocale only reports the current locale. A later call may overwrite
    // the text it returns, so the text is copied into saved before the locale changes.
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    // Where the system lacks this locale the call changes nothing; the Qt default set next has a
    // decimal comma too.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German would write 0,5. Both ways of showing a real, %.1f and %@, have to keep the point.
    EXPECT_EQ(
        formatLocalized(QStringLiteral("%.1f"), QStringLiteral("%.1f"), { 0.5 }), QStringLiteral("0.5"));
    EXPECT_EQ(formatLocalized(QStringLiteral("%@"), QStringLiteral("%@"), { 0.25 }), QStringLiteral("0.25"));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------------------------------------
// The strings file reader

TEST(StringsReader, CommentsEscapesAndOrder)
{
    // C++ takes one level of backslashes away, so the reader itself gets \n, \", \\, \U00e9 and \t
    // and has to decode them. Quotes are optional around plain words, which may hold an underscore
    // or a dot.
    const QByteArray text = "/* block\n comment */ \"b\" = \"two\\nlines\"; // line comment\n"
                            "\"a\" = \"say \\\"hi\\\" \\\\ \\U00e9\\t\";\n"
                            "bare_key = bare.value;\n"
                            "\"b\" = \"again\";\n";
    const auto table = Loc::readStrings(text);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys, QStringList({ "b", "a", "bare_key" }));
    EXPECT_EQ(table->values.value("b"), QStringLiteral("again")); // the last value, the first place
    EXPECT_EQ(table->values.value("a"), QStringLiteral("say \"hi\" \\ é\t"));
    EXPECT_EQ(table->values.value("bare_key"), QStringLiteral("bare.value"));
}

TEST(StringsReader, SurrogatePairEscapesMakeOneCharacter)
{
    // One \U escape gives one UTF-16 unit, so a character beyond U+FFFF needs two of them. D83D
    // and DE00 together make U+1F600, whose UTF-8 bytes are F0 9F 98 80.
    const auto table = Loc::readStrings("\"x\" = \"\\UD83D\\UDE00\";");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->values.value("x"), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

struct EncodingCase {
    const char* name;
    QStringConverter::Encoding encoding;
    QByteArray bom;
};

class StringsEncoding : public ::testing::TestWithParam<EncodingCase> { };

TEST_P(StringsEncoding, ReadsTheText)
{
    // The ß takes two bytes in UTF-8 and the check mark three, so a wrong guess at the encoding
    // shows in the value.
    const QString text = QStringLiteral("\"Close\" = \"Schließen ✓\";\n");
    // The encoder writes no byte order mark unless told to, so the one from the case is the only
    // mark in the data.
    QStringEncoder encoder(GetParam().encoding);
    const QByteArray data = GetParam().bom + QByteArray(encoder.encode(text));
    const auto table = Loc::readStrings(data);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->values.value(QStringLiteral("Close")), QStringLiteral("Schließen ✓"));
}

// Both UTF-16 rows begin with a mark, which gives the byte order: FF FE is little endian, FE FF
// big endian. UTF-8 has to be read with its mark and without.
INSTANTIATE_TEST_SUITE_P(Encodings, StringsEncoding,
    ::testing::Values(EncodingCase { "Utf8", QStringConverter::Utf8, {} },
        EncodingCase { "Utf8WithMark", QStringConverter::Utf8, "\xEF\xBB\xBF" },
        EncodingCase { "Utf16LittleEndian", QStringConverter::Utf16LE, "\xFF\xFE" },
        EncodingCase { "Utf16BigEndian", QStringConverter::Utf16BE, "\xFE\xFF" }),
    byName);

struct BadTable {
    const char* name;
    QByteArray data;
};

class StringsRefused : public ::testing::TestWithParam<BadTable> { };

TEST_P(StringsRefused, IsNoTable)
{
    EXPECT_FALSE(Loc::readStrings(GetParam().data));
}

// One mistake refuses the whole text. UnterminatedComment and StrayCharacter have a complete entry
// before the damage, and still no table comes back, so a caller never works with half of one. In
// InvalidUtf8 the byte C3 announces a second byte that 28 cannot be, and in BrokenEscape no hex
// digits follow the \U.
INSTANTIATE_TEST_SUITE_P(Reader, StringsRefused,
    ::testing::Values(BadTable { "MissingSemicolon", "\"a\" = \"b\"" },
        BadTable { "UnterminatedText", "\"a\" = \"b;" },
        BadTable { "UnterminatedComment", "\"a\" = \"b\"; /* open" },
        BadTable { "MissingValue", "\"a\" = ;" }, BadTable { "InvalidUtf8", "\"a\" = \"\xC3\x28\";" },
        BadTable { "StrayCharacter", "\"a\" = \"b\"; }" }, BadTable { "BrokenEscape", "\"a\" = \"\\U\";" }),
    byName);

TEST(StringsReader, EmptyFileIsAnEmptyTable)
{
    // No bytes at all make a valid table without entries; the empty result is kept for text that
    // cannot be read.
    const auto table = Loc::readStrings(QByteArray());
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->keys.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Placeholder signatures

struct SignatureCase {
    const char* name;
    QString text;
    // Position and kind of each counted placeholder, ordered by position and not by place in the
    // text.
    QStringList signature;
};

class Signature : public ::testing::TestWithParam<SignatureCase> { };

TEST_P(Signature, Is)
{
    EXPECT_EQ(Loc::placeholders(GetParam().text), GetParam().signature);
}

// Placeholders without a number are counted from left to right, so "%d of %@" gives 1d and 2@.
// "%2$@ von %1$@" gives the same signature as "%@ of %@", which is what allows a translation to
// change the order. An escaped percent takes no position, so the object in "%% %@" is still the
// first. Kinds such as %ld, %.1f and %s leave no entry, so two texts that differ only in these
// have equal signatures.
INSTANTIATE_TEST_SUITE_P(Loc, Signature,
    ::testing::Values(SignatureCase { "TwoObjects", "%@ of %@", { "1@", "2@" } },
        SignatureCase { "SwappedPositions", "%2$@ von %1$@", { "1@", "2@" } },
        SignatureCase { "Mixed", "%d of %@", { "1d", "2@" } },
        SignatureCase { "EscapedPercentAtTheEnd", "Battery 100%%", {} },
        SignatureCase { "WithoutTheEscapedPercent", "Battery 100", {} },
        SignatureCase { "EscapedPercentDoesNotCount", "%% %@", { "1@" } },
        SignatureCase { "OtherKindsAreNotPartOfIt", "%ld %.1f %s", {} },
        SignatureCase { "None", "Close", {} }),
    byName);

// ---------------------------------------------------------------------------------------------
// The strings check

struct CheckCase {
    // A folder below kFixtures. It also becomes the test's name, so it may hold only letters and
    // digits.
    const char* folder;
    bool passes;
    QString printed;
};

class StringsCheck : public ::testing::TestWithParam<CheckCase> { };

TEST_P(StringsCheck, Prints)
{
    bool passed = false;
    EXPECT_EQ(check(kFixtures + u'/' + QString::fromLatin1(GetParam().folder), &passed), GetParam().printed);
    EXPECT_EQ(passed, GetParam().passes);
}

// Each translation gets a line with its number of texts, and its problems are indented below. An
// empty value still counts as a text: "blank" has 3, two of them empty. A bad table fails the
// check but does not end it, so "unreadable" goes on to fr.lproj. English is what the others are
// compared with and gets no line of its own, and a folder with nothing but English fails.
INSTANTIATE_TEST_SUITE_P(Loc, StringsCheck,
    ::testing::Values(CheckCase { "ok", true, "ok   de.lproj 2 texts\n" },
        CheckCase { "placeholders", false, "FAIL de.lproj 3 texts\n      values differ: Move %@ here\n" },
        CheckCase { "mismatch", false, "FAIL de.lproj 2 texts\n      missing: Open\n      extra: Quit\n" },
        CheckCase { "blank", false, "FAIL de.lproj 3 texts\n      empty: Close\n      empty: Open\n" },
        CheckCase { "onlyEnglish", false, "FAIL no language files\n" },
        CheckCase { "noEnglish", false, "FAIL no English file\n" },
        CheckCase { "unreadable", false, "FAIL de.lproj can't be read\nok   fr.lproj 1 texts\n" },
        CheckCase { "doesNotExist", false, "FAIL no English file\n" }),
    [](const auto& info) { return std::string(info.param.folder); });

TEST(StringsCheck, PrintsOnlyTheFirstTenProblems)
{
    // Starts as the opposite of what is expected, so that the check itself has to change it.
    bool passed = true;
    // The output ends with a line break; skipping empty parts keeps that from counting as one more
    // line.
    const QStringList lines
        = check(kFixtures + QStringLiteral("/many"), &passed).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(passed);
    // One heading and ten problems make 11. A shorter list must stop the test here, because the
    // loop below indexes into it.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("FAIL de.lproj 0 texts"));
    for (int i = 1; i <= 10; ++i) {
        // The number is padded to two digits, so 1 gives "Text 01" and 10 gives "Text 10"; sorted
        // as texts they keep the order of their numbers.
        EXPECT_EQ(lines[i], QStringLiteral("      missing: Text %1").arg(i, 2, 10, QLatin1Char('0')));
    }
}

TEST(StringsCheck, NoResourceFolder)
{
    bool passed = true;
    // An empty path ends like a folder that does not exist: with a failure and one line of output.
    EXPECT_EQ(check(QString(), &passed), QStringLiteral("FAIL no English file\n"));
    EXPECT_FALSE(passed);
}

TEST(StringsCheck, ShippedTablesPass)
{
    bool passed = false;
    const QString printed = check(QStringLiteral(MALVORY_SOURCE_RESOURCES), &passed);
    EXPECT_TRUE(passed) << printed.toStdString();
    // Only the beginning is compared, because the number of texts changes whenever the program
    // gains one.
    EXPECT_TRUE(printed.startsWith(QStringLiteral("ok   de.lproj "))) << printed.toStdString();
}

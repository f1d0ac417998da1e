/*
 * Checks the rows StartResults makes from a typed text and a StartSources value, with no window or
 * controller involved. Each BuildCase starts from the sources plain() returns, lets its own
 * function change them, and passes them with its text to StartResults::build; describe() then
 * flattens the rows to strings for comparison. The later tests call fileSection, shortened,
 * fileRow and nextSelectable directly, and one looks at the calculator row's fields, which
 * describe() does not print in full. The tests share no state.
 */
#include "main/start/start_result.h"

#include <gtest/gtest.h>

namespace {

using Kind = StartResult::Kind;

// One line per row: kind, title and, when there is one, the subtitle.
QStringList describe(const QList<StartResult>& rows)
{
    // Indexed by the numeric value of Kind, so the order here must follow the enumerators. A kind
    // inserted among them without a name here mislabels the later rows, and one added at the end
    // reads past the array.
    static const char* names[] = { "header", "app", "file", "pinned", "calc", "web", "workspace" };
    QStringList lines;
    for (const StartResult& r : rows) {
        QString line = QString::fromLatin1(names[int(r.kind)]) + u':' + r.title;
        // Rows without a subtitle get no separator, which is why an expected app row is just
        // "app:Mail".
        if (!r.subtitle.isEmpty()) {
            line += QStringLiteral(" | ") + r.subtitle;
        }
        lines.append(line);
    }
    return lines;
}

// The path is built from the name: "Mail" gives /Applications/Mail.app. The third field stays
// empty.
InstalledApp app(const QString& name)
{
    return { QStringLiteral("/Applications/") + name + QStringLiteral(".app"), name, {} };
}

// The locale is fixed so that number grouping, as in "1,000,000", does not depend on the machine
// running the test. The engine name shows up in the web row's subtitle, and home is what turns
// /home/ann/Documents into ~/Documents.
StartSources plain()
{
    StartSources s;
    s.engineName = QStringLiteral("Google");
    s.home = QStringLiteral("/home/ann");
    s.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return s;
}

struct BuildCase {
    const char* name;
    QString text;
    std::function<void(StartSources&)> given;
    QStringList rows;
};

class BuildTable : public ::testing::TestWithParam<BuildCase> { };

TEST_P(BuildTable, RowsInTheirSections)
{
    const BuildCase& c = GetParam();
    StartSources s = plain();
    // A case may pass nullptr to keep the plain sources; calling an empty std::function would
    // throw.
    if (c.given) {
        c.given(s);
    }
    // Joining the rows into one text compares count, order and content at once, and a failure
    // prints both whole lists.
    EXPECT_EQ(
        describe(StartResults::build(c.text, s)).join(u'\n').toStdString(), c.rows.join(u'\n').toStdString());
}

// The app names also become the workspace row's subtitle: Mail and Safari read "Mail, Safari".
Workspaces::Workspace workspace(const QString& name, const QStringList& apps)
{
    Workspaces::Workspace ws { name, {} };
    for (const QString& a : apps) {
        ws.apps.append(
            { QStringLiteral("/Applications/") + a + QStringLiteral(".app"), std::nullopt, a, {} });
    }
    return ws;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(StartResults, BuildTable,
    ::testing::Values(
        BuildCase { "EmptyTextWithoutAnythingStillEndsWithAllApps", "", nullptr, { "header:All apps" } },
        BuildCase { "EmptyTextSectionsInOrder", "",
            [](StartSources& s) {
                s.apps = { app("Mail"), app("Safari") };
                // A pinned file loses its extension in the title, Plans.pdf giving "Plans", while
                // the recent notes.txt keeps it.
                s.startPins = { QStringLiteral("/home/ann/Plans.pdf") };
                s.pins = { QStringLiteral("/home/ann/Projects") };
                s.recent = { QStringLiteral("/home/ann/Documents/notes.txt") };
                s.workspaces = { workspace("Work", { "Mail", "Safari" }) };
            },
            { "header:Pinned to Start", "pinned:Plans", "header:Pinned", "pinned:Projects", "header:Recent",
                "file:notes.txt | ~/Documents", "header:Workspaces", "workspace:Work | Mail, Safari",
                "header:All apps", "app:Mail", "app:Safari" } },
        BuildCase { "SpacesOnlyIsTheEmptyText", " \t ", [](StartSources& s) { s.apps = { app("Mail") }; },
            { "header:All apps", "app:Mail" } },
        BuildCase { "RecentAndWorkspacesSwitchedOff", "",
            [](StartSources& s) {
                // Both lists are filled, so only the two switches can account for the missing
                // sections.
                s.recent = { QStringLiteral("/home/ann/a.txt") };
                s.workspaces = { workspace("Work", {}) };
                s.showRecent = false;
                s.showWorkspaces = false;
            },
            { "header:All apps" } },
        BuildCase { "CalculatorComesFirst", "2+3*4", nullptr,
            { "header:Calculator", "calc:= 14 | Press Enter to copy the answer", "header:Web",
                "web:Search the web for “2+3*4” | Opens Google in your browser" } },
        BuildCase { "CalculatorSwitchedOff", "2+3*4", [](StartSources& s) { s.calculator = false; },
            { "header:Web", "web:Search the web for “2+3*4” | Opens Google in your browser" } },
        BuildCase { "WebOffAndNothingMatches", "zzz", [](StartSources& s) { s.webSearch = false; }, {} },
        // A name beginning with the text comes first; otherwise the installed order holds.
        BuildCase { "PrefixFirstThenInstalledOrder", "saf",
            [](StartSources& s) {
                // Case is ignored: safe and Safari begin with "saf" and come first, Brave Safari
                // and UnSafe only contain it, and Mail drops out. Within both groups the order of
                // this list is kept.
                s.apps = { app("Brave Safari"), app("Mail"), app("safe"), app("Safari"), app("UnSafe") };
                s.webSearch = false;
            },
            { "header:Apps", "app:safe", "app:Safari", "app:Brave Safari", "app:UnSafe" } },
        BuildCase { "AtMostTenApps", "a",
            [](StartSources& s) {
                // Gives App 00 to App 13, padded to two digits. All fourteen begin with "a", so
                // the first ten stay and App 10 to App 13 are cut.
                for (int i = 0; i < 14; ++i) {
                    s.apps.append(app(QStringLiteral("App %1").arg(i, 2, 10, QChar(u'0'))));
                }
                s.webSearch = false;
            },
            { "header:Apps", "app:App 00", "app:App 01", "app:App 02", "app:App 03", "app:App 04",
                "app:App 05", "app:App 06", "app:App 07", "app:App 08", "app:App 09" } },
        BuildCase { "TypedTextHidesThePins", "mail",
            [](StartSources& s) {
                s.apps = { app("Mail") };
                // The pin's name matches the text too, so its absence shows that typed text leaves
                // pins out.
                s.pins = { QStringLiteral("/home/ann/Mail") };
            },
            { "header:Apps", "app:Mail", "header:Web",
                "web:Search the web for “mail” | Opens Google in your browser" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartResults, TheCalculatorRowCopiesTheValue)
{
    const QList<StartResult> rows = StartResults::build(QStringLiteral("1000*1000"), plain());
    // Row 0 is the section header and row 1 the answer, so both must exist before the reads below.
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[1].title, QStringLiteral("= 1,000,000"));
    EXPECT_EQ(rows[1].copied, QStringLiteral("1000000"));
}

TEST(StartResults, TheFileSectionKeepsTwentyFiveOfTheUsersOwnFiles)
{
    // The hidden, Library and empty paths come first on purpose: if one were shown, row 1 would
    // not be f0.txt, and if they used up places, fewer than 25 files would remain.
    QStringList paths { QStringLiteral("/home/ann/.hidden/a.txt"), QStringLiteral("/home/ann/Library/b.txt"),
        {} };
    for (int i = 0; i < 30; ++i) {
        paths.append(QStringLiteral("/home/ann/Documents/f%1.txt").arg(i));
    }
    const QList<StartResult> rows = StartResults::fileSection(paths, QStringLiteral("/home/ann"));
    // One header and 25 files: f24.txt lands in row 25, and f25 to f29 are dropped.
    ASSERT_EQ(rows.size(), 1 + 25);
    EXPECT_EQ(rows[0].title, QStringLiteral("Files and folders"));
    EXPECT_EQ(rows[1].title, QStringLiteral("f0.txt"));
    EXPECT_EQ(rows[25].title, QStringLiteral("f24.txt"));
    EXPECT_EQ(rows[1].url, QStringLiteral("/home/ann/Documents/f0.txt"));
    // When no path survives the filter there is no header either.
    EXPECT_TRUE(
        StartResults::fileSection({ QStringLiteral("/home/ann/.x") }, QStringLiteral("/home/ann")).isEmpty());
}

TEST(StartResults, TheHomeFolderIsShortenedOnlyAtTheStart)
{
    const QString home = QStringLiteral("/home/ann");
    EXPECT_EQ(
        StartResults::shortened(QStringLiteral("/home/ann/Documents"), home), QStringLiteral("~/Documents"));
    EXPECT_EQ(StartResults::shortened(QStringLiteral("/home/ann"), home), QStringLiteral("~"));
    EXPECT_EQ(StartResults::shortened(QStringLiteral("/backup/home/ann/Documents"), home),
        QStringLiteral("/backup/home/ann/Documents"));
    // The home path is a prefix of this text but ends in the middle of a folder name, so nothing
    // is shortened.
    EXPECT_EQ(StartResults::shortened(QStringLiteral("/home/annex"), home), QStringLiteral("/home/annex"));
    // The subtitle is the folder holding the file, shortened by the same rule.
    EXPECT_EQ(StartResults::fileRow(QStringLiteral("/mnt/home/ann/x.txt"), home).subtitle,
        QStringLiteral("/mnt/home/ann"));
}

TEST(StartResults, SelectionSkipsHeadersAndStopsAtTheEnds)
{
    const QList<StartResult> rows {
        { Kind::header, QStringLiteral("Apps"), {}, {}, {} },
        { Kind::app, QStringLiteral("Mail"), {}, {}, {} },
        { Kind::header, QStringLiteral("Web"), {}, {}, {} },
        { Kind::web, QStringLiteral("web"), {}, {}, {} },
    };
    // Starting from -1 means nothing is selected yet: the step lands on header 0, skips it and
    // stops at 1. From 1 the next step skips header 2 and gives 3.
    EXPECT_EQ(StartResults::nextSelectable(rows, -1, 1), 1);
    EXPECT_EQ(StartResults::nextSelectable(rows, 1, 1), 3);
    EXPECT_EQ(StartResults::nextSelectable(rows, 3, 1), std::nullopt);
    EXPECT_EQ(StartResults::nextSelectable(rows, 3, -1), 1);
    // Only a header lies above row 1, so there is no result; the selection neither lands on it nor
    // wraps round to the end.
    EXPECT_EQ(StartResults::nextSelectable(rows, 1, -1), std::nullopt);
    EXPECT_EQ(StartResults::nextSelectable(rows, -1, -1), std::nullopt);
}

} // namespace

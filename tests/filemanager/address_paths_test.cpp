/*
 * Checks the path functions behind the address bar: reading typed text, completing names, creating
 * items, splitting a path into crumbs and trimming the crumbs to a width. Tests that look at the
 * disk each make their own TempHome, whose ready-made folders, such as Docs and Downloads, the
 * expected values rely on. The crumb tests work on text alone and need no such folders. Most
 * checks are tables, and in the one that creates items the order of the rows matters, because each
 * row leaves something behind for the next.
 */
#include "file_manager_fixture.h"
#include "main/filemanager/address_paths.h"

#include <QFile>
#include <QFileInfo>

using namespace AddressPaths;

namespace {

// Relative expectations are under the fixture home; "" for none.
struct ResolveCase {
    const char* name;
    const char* text;
    const char* base; // relative to home
    const char* expected;
};

} // namespace

// Text is tried under the base folder first and then under home: with base Documents, "downloads"
// gives Documents/Downloads though home has one too, while "docs" is not in Documents and falls
// back to home. A result must exist on disk and carries the spelling found there. Shell syntax has
// no meaning beyond the leading tilde.
TEST(AddressPathsTest, TypedTextResolvesToThePlaceOnDisk)
{
    TempHome home;
    QDir().mkpath(home / QStringLiteral("Documents/Downloads")); // a name found under base and home
    const QString docs = home / QStringLiteral("Documents");
    const ResolveCase cases[] = {
        { "tilde alone", "~", "", "." },
        { "tilde path spelled in another case", "~/downloads", "", "Downloads" },
        { "trimmed", "  ~/Documents\n", "", "Documents" },
        { "double quotes", "\"~/Documents\"", "", "Documents" },
        { "single quotes", "'~/Documents/Work'", "", "Documents/Work" },
        { "a lone quote mark", "'", "", "" },
        { "quotes that differ", "\"~/Documents'", "", "" },
        { "relative under base wins over home", "downloads", "Documents", "Documents/Downloads" },
        { "relative under home", "docs", "Documents", "Docs" },
        { "backslashes without a slash", "Documents\\Work", "", "Documents/Work" },
        { "spaces in a name", "photos 2024", "", "Photos 2024" },
        { "non-Latin letters", "~/fotos übersee/日本", "", "Fotos Übersee/日本" },
        { "a file", "~/Doctor.txt", "", "Doctor.txt" },
        { "dot-dot is standardised", "~/Documents/Work/..", "", "Documents" },
        { "~user is a folder name, never another home", "~alice", "", "~alice" },
        { "~user that is not there", "~bob", "", "" },
        { "environment text is not expanded", "$HOME/Documents", "", "" },
        { "a command is just a name", "Documents; rm -rf ~", "", "" },
        { "nothing there", "nosuchfolder-xyz", "", "" },
        { "empty", "   ", "", "" },
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty base stands for the home folder itself; any other is taken relative to it.
        const QString base = *c.base ? home / QString::fromUtf8(c.base) : home.path();
        const auto got = resolve(QString::fromUtf8(c.text), base, home.path());
        if (!*c.expected) {
            EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
        } else {
            // "." marks the home folder, which could not be written as an empty string because
            // that already means "no result".
            const QString want = QString::fromUtf8(c.expected) == QLatin1String(".")
                ? home.path()
                : home / QString::fromUtf8(c.expected);
            EXPECT_EQ(got.value_or(QStringLiteral("none")).toStdString(), want.toStdString());
        }
    }
    // Absolute paths and file URLs.
    EXPECT_EQ(resolve(QStringLiteral("/"), docs, home.path()), QStringLiteral("/"));
    EXPECT_EQ(resolve(QStringLiteral("file://") + docs, home.path(), home.path()), docs);
    // Puts the path in capitals and then restores the home part, so only the last name is in the
    // wrong case: ".../DOCUMENTS" has to come back as ".../Documents".
    EXPECT_EQ(
        resolve(docs.toUpper().replace(home.path().toUpper(), home.path()), home.path(), home.path()), docs);
}

// Needs a file system that tells case apart, since "Work" and "work" have to exist side by side.
TEST(AddressPathsTest, CaselessPrefersTheExactName)
{
    TempHome home;
    QDir().mkpath(home / QStringLiteral("case/Work"));
    QDir().mkpath(home / QStringLiteral("case/work"));
    EXPECT_EQ(caseless(home / QStringLiteral("case/work")), home / QStringLiteral("case/work"));
    EXPECT_EQ(caseless(home / QStringLiteral("case/Work")), home / QStringLiteral("case/Work"));
    // Neither folder matches "WORK" exactly, so either may be returned; both sides are lowered to
    // accept both. A missing result becomes the empty string and fails.
    EXPECT_EQ(caseless(home / QStringLiteral("CASE/WORK")).value_or(QString()).toLower(),
        (home / QStringLiteral("case/work")).toLower());
    EXPECT_FALSE(caseless(home / QStringLiteral("case/none")));
    EXPECT_EQ(caseless(QStringLiteral("/")), QStringLiteral("/"));
}

// A single match is completed with a slash at the end, ready for the next name. Several matches
// are completed as far as they agree, without a slash, and if that adds nothing there is no
// result. What was typed before the last name is kept as it was, so "~/" is not expanded.
TEST(AddressPathsTest, TabCompletesFolderNamesOnly)
{
    TempHome home;
    QDir().mkpath(home / QStringLiteral("Documents/Drafts"));
    // Creates an empty file, closed again as the temporary goes away. It begins with "Do" but must
    // never be offered, being no folder.
    QFile(home / QStringLiteral("Documents/Doctor.txt")).open(QIODevice::WriteOnly);
    struct Case {
        const char* text;
        const char* base;
        const char* expected; // "" for nothing (a beep)
    } cases[] = {
        { "~/Doc", "", "" }, // Documents and Docs: the common prefix adds nothing
        { "~/Docu", "", "~/Documents/" },
        { "~/docu", "", "~/Documents/" },
        { "Dr", "Documents", "Drafts/" }, // Doctor.txt is a file
        { "D", "Documents", "Drafts/" },
        { "Do", "", "" }, // Documents, Docs, Downloads (Doctor.txt is a file)
        { "Dow", "", "Downloads/" },
        { "~/ph", "", "~/Photos 2024/" },
        { "~/fotos übersee/", "", "" }, // an empty tail beeps
        { "~/Fotos Übersee/日", "", "~/Fotos Übersee/日本/" },
        { "Documents\\Wo", "", "Documents\\Wo" }, // handled below: backslashes become slashes
        { ".con", "", "" }, // hidden folders are never offered
        { "~/.", "", "" },
        { "nothing-here", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString base = *c.base ? home / QString::fromUtf8(c.base) : home.path();
        const auto got = complete(QString::fromUtf8(c.text), base, home.path());
        // The table's text for this row is not used: backslashes come back as slashes, so the
        // expected value is given here.
        if (QString::fromUtf8(c.text).contains(QLatin1Char('\\'))) {
            EXPECT_EQ(got, QStringLiteral("Documents/Work/"));
        } else if (!*c.expected) {
            EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(got.value_or(QStringLiteral("none")).toStdString(), c.expected);
        }
    }
    // Several matches whose common prefix is longer than the tail: the first one's own spelling.
    QDir().mkpath(home / QStringLiteral("Projects Alpha"));
    QDir().mkpath(home / QStringLiteral("projects beta"));
    // "Projects Alpha" and "projects beta" agree, ignoring case, on nine characters, the last one
    // a space. The result takes those nine from the first match, hence the capital P.
    EXPECT_EQ(complete(QStringLiteral("pro"), home.path(), home.path()), QStringLiteral("Projects "));
    // This one reads the machine's own root folder and needs /usr to be the only folder there that
    // starts with "us" in any case.
    EXPECT_EQ(complete(QStringLiteral("/us"), home.path(), home.path()), QStringLiteral("/usr/"));
}

TEST(AddressPathsTest, NewItemsTakeTheNextFreeNameAndNeverReplaceAFile)
{
    TempHome home;
    const QString folder = home / QStringLiteral("Documents");
    QDir().mkpath(folder + QStringLiteral("/New Folder"));
    QDir().mkpath(folder + QStringLiteral("/New Folder 2"));
    // The plain name and number 2 are taken, so counting goes on to 3. With an empty extension no
    // dot is added.
    EXPECT_EQ(
        freeName(QStringLiteral("New Folder"), QString(), folder), folder + QStringLiteral("/New Folder 3"));
    EXPECT_EQ(freeName(QStringLiteral("New"), QStringLiteral("docx"), folder),
        folder + QStringLiteral("/New.docx"));

    // A name taken by a file of the user's keeps that file as it was.
    QFile mine(folder + QStringLiteral("/New Text Document.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("keep me");
    mine.close();
    struct Case {
        NewKind kind;
        const char* expected;
    } cases[] = {
        { NewKind::Folder, "New Folder 3" },
        { NewKind::Folder, "New Folder 4" },
        { NewKind::Text, "New Text Document 2.txt" },
        { NewKind::RichText, "New Rich Text Document.rtf" },
        { NewKind::Word, "New Word Document.docx" },
        { NewKind::Word, "New Word Document 2.docx" },
    };
    // The items really are created, so the rows build on each other: the second folder becomes 4
    // because the first took 3, and the second Word document becomes 2. Changing the order of the
    // rows changes the expected names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto made = makeNew(c.kind, folder);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(QFileInfo(*made).fileName().toStdString(), c.expected);
        EXPECT_EQ(QFileInfo(*made).isDir(), c.kind == NewKind::Folder);
        // The two formats with a structure of their own are read from disk again, so the check
        // covers what was written and not only what was meant to be.
        if (c.kind == NewKind::RichText || c.kind == NewKind::Word) {
            QFile f(*made);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(readsBack(f.readAll(), extension(c.kind)));
        }
    }
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("keep me"));
    // A folder that refuses new items gives nothing and leaves nothing.
    EXPECT_FALSE(makeNew(NewKind::Text, home / QStringLiteral("no such folder")));
}

TEST(AddressPathsTest, ADocumentOfTheWrongKindDoesNotReadBack)
{
    EXPECT_TRUE(readsBack(emptyDocument(NewKind::Word), QStringLiteral("docx")));
    EXPECT_TRUE(readsBack(emptyDocument(NewKind::RichText), QStringLiteral("rtf")));
    EXPECT_FALSE(readsBack(emptyDocument(NewKind::RichText), QStringLiteral("docx")));
    EXPECT_FALSE(readsBack(emptyDocument(NewKind::Word), QStringLiteral("rtf")));
    // A docx file is a zip archive, whose directory stands at the end. The first 100 bytes still
    // begin like one but have lost that directory, so looking at the start alone would not be
    // enough.
    EXPECT_FALSE(readsBack(emptyDocument(NewKind::Word).left(100), QStringLiteral("docx")));
}

// Home becomes the first crumb only when it is the path or a whole leading part of it:
// "/home/meadow" begins with the same letters as "/home/me" but starts at the disk. A slash at the
// end adds no empty crumb.
TEST(AddressPathsTest, BreadcrumbsStartAtHomeOrAtTheDisk)
{
    const QString home = QStringLiteral("/home/me");
    struct Case {
        const char* path;
        QStringList names;
    } cases[] = {
        { "/home/me", { "me" } },
        { "/home/me/Documents/Work", { "me", "Documents", "Work" } },
        { "/home/me/Documents/Work/", { "me", "Documents", "Work" } },
        { "/home/me/Fotos Übersee/日本", { "me", "Fotos Übersee", "日本" } },
        { "/home/meadow", { "Disk", "home", "meadow" } }, // not inside home
        { "/usr/share", { "Disk", "usr", "share" } },
        { "/", { "Disk" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QStringList names;
        for (const Crumb& crumb : parts(QString::fromUtf8(c.path), home, QStringLiteral("Disk"))) {
            names << crumb.name;
        }
        EXPECT_EQ(names, c.names);
    }
    const auto work = parts(QStringLiteral("/home/me/Documents/Work"), home, QStringLiteral("Disk"));
    // Each crumb carries the path from the root down to itself, which is what a click on it needs.
    EXPECT_EQ(work.at(1).path, QStringLiteral("/home/me/Documents"));
}

TEST(AddressPathsTest, LongPathsLoseTheirOuterCrumbsFirst)
{
    // Every character 10 points wide: a crumb takes its name's width + 20, the row 4 more.
    const auto width = [](const QString& t) { return 10.0 * t.size(); };
    QList<Crumb> crumbs;
    for (const char* name : { "me", "Documents", "Projects", "Malvory" }) {
        crumbs << Crumb { QString::fromUtf8(name), QString() };
    }
    auto names = [](const CrumbRow& row) {
        QStringList out;
        // The row only carries a flag for the crumbs left out; the "…" is put in here so that one
        // list shows both.
        if (row.leftOut) {
            out << QStringLiteral("…");
        }
        for (const Crumb& c : row.crumbs) {
            out << c.name;
        }
        return out;
    };
    // All four need 4 + 40 + 110 + 100 + 90 = 344 points of room (width - 8).
    EXPECT_EQ(names(fit(crumbs, 352, width)), QStringList({ "me", "Documents", "Projects", "Malvory" }));
    // Without the first: 304, and 16 for "…": 320.
    EXPECT_EQ(names(fit(crumbs, 351, width)), QStringList({ "…", "Documents", "Projects", "Malvory" }));
    // 328 - 8 = 320 is exactly the room needed, and an exact fit counts as fitting. One point less
    // drops Documents too, leaving 4 + 100 + 90 + 16 = 210.
    EXPECT_EQ(names(fit(crumbs, 328, width)), QStringList({ "…", "Documents", "Projects", "Malvory" }));
    EXPECT_EQ(names(fit(crumbs, 327, width)), QStringList({ "…", "Projects", "Malvory" }));
    // When even the last does not fit, it stays alone.
    EXPECT_EQ(names(fit(crumbs, 50, width)), QStringList({ "…", "Malvory" }));
    // A lone crumb stays however small the width, and as nothing was left out there is no "…"
    // before it.
    EXPECT_EQ(names(fit(crumbs.mid(0, 1), 10, width)), QStringList({ "me" }));
}

/*
 * Checks how .desktop files turn into listed applications, translated names, icons, argument lists
 * and started programs. The tests write entries into a temporary tree, then either parse one file
 * with the static DesktopEntries functions or hand the folders to an XdgCatalogue and ask it by
 * entry path, id or window class. Launches run in the background, so tests that start a program
 * wait for a file it creates or a window it raises. Two tests change XDG environment variables,
 * which the whole process shares, and put the saved values back. The last test works on real
 * windows and is skipped when there is no test desktop.
 */
#include "tests/test_printers.h"
#include "x11_support.h"

#include "platform/linux/linux_login_items.h"
#include "platform/port/workspace.h"
#include "platform/x11/desktop_entries.h"
#include "platform/x11/x11_platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ostream>
#include <sys/stat.h>

namespace {

// A throwaway pair of application folders, one for the user and one for the system. The paths are
// only strings until write() creates them, and the tree is deleted with the object, so an entry
// path must not be used after its Folders is gone.
struct Folders {
    QTemporaryDir tmp;
    QString home() const { return tmp.path() + QStringLiteral("/home/applications"); }
    QString system() const { return tmp.path() + QStringLiteral("/system/applications"); }

    // Creates missing parent folders, so rel may name a subfolder, and truncates an existing file,
    // which lets a test replace an entry in place. The file is closed on return, so its bytes are
    // on disk before a catalogue reads them. The returned full path is the key the catalogue's
    // methods take.
    QString write(const QString& folder, const QString& rel, const QString& text) const
    {
        const QString path = folder + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    // The extra text comes last and so stays inside the [Desktop Entry] group; several keys can be
    // passed with newlines between them. Both values go in through one arg() call, which fills the
    // two places in a single pass, so a "%1" inside a name would not be replaced again.
    static QString entry(const QString& name, const QString& extra = {})
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\n%2").arg(name, extra);
    }
};

} // namespace

// Byte order would put "My copy" first, since a capital M sorts before a small a; the expected
// order alpha, gamma, My copy holds only when case is ignored.
TEST(DesktopEntries, TheCatalogueListsApplicationsByNameIgnoringCase)
{
    Folders f;
    f.write(f.system(), QStringLiteral("gamma.desktop"), Folders::entry(QStringLiteral("gamma")));
    f.write(f.system(), QStringLiteral("beta.desktop"), Folders::entry(QStringLiteral("Beta")));
    // A subfolder becomes part of the id, with a dash for the slash: vendor/alpha.desktop is
    // listed as vendor-alpha.
    f.write(f.system(), QStringLiteral("vendor/alpha.desktop"), Folders::entry(QStringLiteral("alpha")));
    // The same relative path is written in both folders, so the two files share the id "shadowed"
    // and just one of them may be listed.
    f.write(f.system(), QStringLiteral("shadowed.desktop"), Folders::entry(QStringLiteral("System copy")));
    const QString mine
        = f.write(f.home(), QStringLiteral("shadowed.desktop"), Folders::entry(QStringLiteral("My copy")));
    f.write(f.system(), QStringLiteral("quiet.desktop"),
        Folders::entry(QStringLiteral("Quiet"), QStringLiteral("NoDisplay=true")));
    f.write(f.home(), QStringLiteral("beta.desktop"),
        Folders::entry(QStringLiteral("Beta"), QStringLiteral("Hidden=true")));
    f.write(f.system(), QStringLiteral("gone.desktop"),
        Folders::entry(QStringLiteral("Gone"), QStringLiteral("TryExec=/no/such/program")));
    f.write(f.system(), QStringLiteral("link.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Link\nName=A link\nURL=x"));
    f.write(f.system(), QStringLiteral("junk.desktop"), QStringLiteral("\x01\x02 not an entry"));

    // The order of the folders is their precedence: the home folder comes first, so its entries
    // replace system entries of the same id.
    XdgCatalogue catalogue(nullptr, { f.home(), f.system() });
    QStringList names, ids;
    for (const InstalledApp& app : catalogue.installedApplications()) {
        names << app.name;
        ids << app.bundleIdentifier;
    }
    // Beta is hidden by the user's own entry; Quiet asks not to be shown; Gone cannot run.
    EXPECT_EQ(
        names, (QStringList { QStringLiteral("alpha"), QStringLiteral("gamma"), QStringLiteral("My copy") }));
    EXPECT_EQ(ids,
        (QStringList {
            QStringLiteral("vendor-alpha"), QStringLiteral("gamma"), QStringLiteral("shadowed") }));
    // Asked by path, not by id: the user's copy counts as an application, while a link, an
    // unreadable entry and a plain folder do not.
    EXPECT_TRUE(catalogue.isApplication(mine));
    EXPECT_EQ(catalogue.application(mine)->name, QStringLiteral("My copy"));
    EXPECT_FALSE(catalogue.isApplication(f.system() + QStringLiteral("/link.desktop")));
    EXPECT_FALSE(catalogue.isApplication(f.system() + QStringLiteral("/junk.desktop")));
    EXPECT_FALSE(catalogue.isApplication(f.tmp.path()));
}

// Each row is one entry listed under one session. With "ubuntu:GNOME:XFCE" and OnlyShowIn=XFCE,
// the first two names match nothing and the third admits the entry. With no session name,
// OnlyShowIn hides the entry and NotShowIn leaves it listed.
TEST(DesktopEntries, EntriesMeantForOtherDesktopsAreNotListed)
{
    struct Case {
        const char* keys;
        const char* session; // XDG_CURRENT_DESKTOP
        bool listed;
    };
    const Case cases[] = {
        { "", "", true }, { "", "XFCE", true },
        { "OnlyShowIn=GNOME;", "", false }, // a screensaver hack of another desktop
        { "OnlyShowIn=GNOME;", "XFCE", false }, { "OnlyShowIn=GNOME;XFCE;", "XFCE", true },
        { "OnlyShowIn=XFCE;", "ubuntu:GNOME:XFCE", true },
        { "NotShowIn=XFCE;", "XFCE", false }, // another panel's own settings
        { "NotShowIn=KDE;", "XFCE", true }, { "NotShowIn=KDE;", "", true },
        { "NotShowIn=GNOME;\nOnlyShowIn=XFCE;", "GNOME:XFCE", false }, // the first name decides
        { "OnlyShowIn=xfce;", "XFCE", false }, // names are matched exactly
    };
    // The checks in the loop are EXPECT, not ASSERT, so a failing row does not return before the
    // variable is put back below.
    const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    for (const Case& c : cases) {
        // A new tree for each row keeps the count at 0 or 1, with no entry left from the row
        // before.
        Folders f;
        f.write(f.system(), QStringLiteral("sub/app.desktop"),
            Folders::entry(QStringLiteral("App"), QString::fromUtf8(c.keys)));
        // Set before the catalogue is built, so this row's session is in place whenever the
        // catalogue looks at it.
        qputenv("XDG_CURRENT_DESKTOP", c.session);
        XdgCatalogue catalogue(nullptr, { f.system() });
        EXPECT_EQ(catalogue.installedApplications().size(), c.listed ? 1 : 0)
            << c.keys << " in " << c.session;
    }
    qputenv("XDG_CURRENT_DESKTOP", before);
}

// The terminal and "-e" are put in front of the entry's own arguments, as separate items and not
// as one command string.
TEST(DesktopEntries, TerminalProgramsRunInTheUsersTerminal)
{
    Folders f;
    const QString path = f.write(f.system(), QStringLiteral("vim.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\n"));
    const auto entry = DesktopEntries::read(path, QStringLiteral("C"));
    ASSERT_TRUE(entry);
    // The space and semicolon would split this name in a shell. It has to arrive as a single
    // argument, unchanged.
    const QString file = f.tmp.path() + QStringLiteral("/notes; rm -rf x.txt");
    // The result is a list of command lines, since an entry may need several for several files.
    // Here %F takes the files together, so one line is expected.
    const QList<QStringList> lines = DesktopEntries::launches(*entry, { file });
    ASSERT_EQ(lines.size(), 1);
    // The expected terminal depends on the machine: the full path of x-terminal-emulator when it
    // is on the PATH, otherwise plain "xterm". The check without files below drops this first item
    // and compares the rest.
    const QString term = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(lines[0],
        (QStringList { term.isEmpty() ? QStringLiteral("xterm") : term, QStringLiteral("-e"),
            QStringLiteral("vim"), file }));
    // Without files too: the jump list's and Start's launch.
    EXPECT_EQ(DesktopEntries::launches(*entry, {}).value(0).mid(1),
        (QStringList { QStringLiteral("-e"), QStringLiteral("vim") }));
}

TEST(DesktopEntries, NamesInTheUsersLanguage)
{
    Folders f;
    // The action group at the end has a Name of its own, which must not replace the one read from
    // [Desktop Entry].
    const QString path = f.write(f.system(), QStringLiteral("a.desktop"),
        QStringLiteral(
            "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\n"
            "Exec=true\n[Desktop Action new]\nName=Not this\n"));
    // The lookup goes from the most exact key to the plain one. "de_AT.UTF-8" loses its encoding
    // and finds Name[de_AT]; "de_DE" has no key of its own and falls back to Name[de]; "fr_FR"
    // ends at Name.
    EXPECT_EQ(
        DesktopEntries::read(path, QStringLiteral("de_AT.UTF-8"))->name, QStringLiteral("Dateien (AT)"));
    EXPECT_EQ(DesktopEntries::read(path, QStringLiteral("de_DE"))->name, QStringLiteral("Dateien"));
    EXPECT_EQ(DesktopEntries::read(path, QStringLiteral("fr_FR"))->name, QStringLiteral("Files"));
}

TEST(DesktopEntries, ExecLinesBecomeArgumentsWithoutAShell)
{
    struct Case {
        QString exec;
        QStringList args;
    };
    // With no files given, %f and %U vanish and leave no empty argument, whereas a quoted "" is
    // kept as one. %i becomes two arguments, "--icon" and the icon. "%%d" gives "%d": the percent
    // sign that results is not read again as the start of a field code. An unclosed quote makes
    // the whole line yield no arguments.
    const QList<Case> cases {
        { QStringLiteral("app %f"), { QStringLiteral("app") } },
        { QStringLiteral("app --new-window %U"), { QStringLiteral("app"), QStringLiteral("--new-window") } },
        { QStringLiteral(R"("/opt/my app/run" --title "a \"quoted\" word")"),
            { QStringLiteral("/opt/my app/run"), QStringLiteral("--title"),
                QStringLiteral("a \"quoted\" word") } },
        { QStringLiteral("app 100%%"), { QStringLiteral("app"), QStringLiteral("100%") } },
        { QStringLiteral("\"/tmp/100%%/run\" \"%%d\""),
            { QStringLiteral("/tmp/100%/run"), QStringLiteral("%d") } },
        { QStringLiteral("app %c"), { QStringLiteral("app"), QStringLiteral("Name") } },
        { QStringLiteral("app %i"),
            { QStringLiteral("app"), QStringLiteral("--icon"), QStringLiteral("icn") } },
        { QStringLiteral("app %k"), { QStringLiteral("app"), QStringLiteral("/x/a.desktop") } },
        // What a shell would expand stays as it is.
        { QStringLiteral("sh -c \"echo $HOME; rm x\""),
            { QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo $HOME; rm x") } },
        { QStringLiteral("app \"unclosed"), {} },
        { QStringLiteral("app \"\""), { QStringLiteral("app"), QString() } },
    };
    for (const Case& c : cases) {
        // Filled by hand, with no file behind it: name, icon and path are what %c, %i and %k
        // expand to.
        DesktopEntry e;
        e.exec = c.exec;
        e.name = QStringLiteral("Name");
        e.icon = QStringLiteral("icn");
        e.path = QStringLiteral("/x/a.desktop");
        EXPECT_EQ(DesktopEntries::arguments(e), c.args) << c.exec.toStdString();
    }
}

TEST(DesktopEntries, IconsByPathAndByName)
{
    Folders f;
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QString png = f.tmp.path() + QStringLiteral("/icon.png");
    img.save(png);
    EXPECT_FALSE(DesktopEntries::icon(png).isNull());
    EXPECT_TRUE(DesktopEntries::icon(QStringLiteral("no-such-icon-anywhere")).isNull());
    // A relative path that climbs out of a folder is not accepted as an icon name.
    EXPECT_TRUE(DesktopEntries::icon(QStringLiteral("../etc/passwd")).isNull());
    const QString path = f.write(f.system(), QStringLiteral("i.desktop"),
        Folders::entry(QStringLiteral("I"), QStringLiteral("Icon=") + png));
    XdgCatalogue catalogue(nullptr, { f.system() });
    // The catalogue goes from the entry's path to its Icon key and on to the file, and the image
    // keeps its own size.
    EXPECT_EQ(catalogue.icon(path).size(), QSize(16, 16));
}

// Icons are found by freedesktop.org's icon theme rules: in any folder of the theme (not only
// "apps"), of the size asked for or else the nearest, then in the themes it inherits, then hicolor,
// then the pixmaps folders; the theme's own before hicolor's. A FIFO in place of an icon or of an
// index is passed over without waiting.
TEST(DesktopEntries, IconsAreFoundInTheThemeItsParentsHicolorAndPixmaps)
{
    // Each source has a colour: red for Chosen, green for Parent, blue for hicolor, yellow for
    // pixmaps. The colour of a found image therefore tells which folder it came from, and its size
    // tells which of a theme's folders.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("share"));
    const QByteArray before = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    // A guard is needed here because a failing ASSERT returns from the test at once, which would
    // skip a plain restore at the end.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", before); });
    const auto write = [&](const QString& rel, const QByteArray& text) {
        const QString path = data + u'/' + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // QImage::save() picks the format from the file's suffix, so the names ending in .xpm below
    // hold real XPM data although the helper is called png.
    const auto png = [&](const QString& rel, int size, QColor colour) {
        QDir().mkpath(QFileInfo(data + u'/' + rel).path());
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(colour);
        return img.save(data + u'/' + rel);
    };
    ASSERT_TRUE(write(QStringLiteral("icons/Chosen/index.theme"),
        "[Icon "
        "Theme]\nName=Chosen\nInherits=Parent\nDirectories=16x16/apps,48x48/legacy,64x64/apps,32x32/status\n"
        "[16x16/apps]\nSize=16\nType=Fixed\n[48x48/legacy]\nSize=48\nType=Fixed\n"
        "[64x64/apps]\nSize=64\nType=Fixed\n[32x32/status]\nSize=32\nType=Fixed\n"));
    // Parent's folder states no Type; the icon theme specification then takes it as Threshold.
    ASSERT_TRUE(write(QStringLiteral("icons/Parent/index.theme"),
        "[Icon Theme]\nName=Parent\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\n"));
    ASSERT_TRUE(write(QStringLiteral("icons/hicolor/index.theme"),
        "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Threshold\n"));
    ASSERT_TRUE(png(QStringLiteral("icons/Chosen/48x48/legacy/utilities-terminal.png"), 48, Qt::red));
    // No 48 pixel version of this icon exists. The 64 pixel one is 16 away and the 16 pixel one 32
    // away, so 64 is taken.
    ASSERT_TRUE(png(QStringLiteral("icons/Chosen/16x16/apps/sized.png"), 16, Qt::red));
    ASSERT_TRUE(png(QStringLiteral("icons/Chosen/64x64/apps/sized.png"), 64, Qt::red));
    ASSERT_TRUE(png(QStringLiteral("icons/Chosen/32x32/status/both.png"), 32, Qt::red));
    ASSERT_TRUE(png(QStringLiteral("icons/hicolor/48x48/apps/both.png"), 48, Qt::blue));
    ASSERT_TRUE(png(QStringLiteral("icons/Parent/48x48/apps/inherited.png"), 48, Qt::green));
    ASSERT_TRUE(png(QStringLiteral("icons/hicolor/48x48/apps/plain.png"), 48, Qt::blue));
    ASSERT_TRUE(png(QStringLiteral("pixmaps/old.xpm"), 32, Qt::yellow));
    // Found by the bare name "debian": the size is part of the file name here and has to be
    // recognised as a suffix.
    ASSERT_TRUE(png(QStringLiteral("pixmaps/debian_48x48.xpm"), 48, Qt::yellow));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/Chosen/64x64/apps")));
    // The FIFO lies in the theme searched first, so it is met before hicolor's real image of the
    // same name. Opening it for reading would block until a writer came, so a mistake here shows
    // as a hanging test, not a failed check.
    ASSERT_EQ(
        ::mkfifo(
            QFile::encodeName(data + QStringLiteral("/icons/Chosen/64x64/apps/piped.png")).constData(), 0600),
        0);
    ASSERT_TRUE(png(QStringLiteral("icons/hicolor/48x48/apps/piped.png"), 48, Qt::blue));

    struct Case {
        const char* name;
        QSize size;
        QColor colour;
    };
    const QList<Case> cases {
        { "utilities-terminal", { 48, 48 }, Qt::red }, // a folder of another context
        { "sized", { 64, 64 }, Qt::red }, // 64 is nearer 48 than 16
        { "both", { 32, 32 }, Qt::red }, // the theme's own before hicolor's
        { "inherited", { 48, 48 }, Qt::green }, { "plain", { 48, 48 }, Qt::blue },
        { "old", { 32, 32 }, Qt::yellow }, { "debian", { 48, 48 }, Qt::yellow },
        { "piped", { 48, 48 }, Qt::blue }, // the FIFO is no icon
    };
    // One finder serves all the names, so anything it keeps from one lookup must not change the
    // next.
    DesktopEntries::IconSearch finder(QStringLiteral("Chosen"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage found = finder.find(QString::fromLatin1(c.name));
        ASSERT_FALSE(found.isNull());
        EXPECT_EQ(found.size(), c.size);
        // The middle pixel is enough, as each image is filled with a single colour.
        EXPECT_EQ(found.pixelColor(found.width() / 2, found.height() / 2), c.colour);
    }
    EXPECT_TRUE(finder.find(QStringLiteral("nowhere")).isNull());
    // Without a theme (or with one not installed), hicolor's.
    EXPECT_EQ(DesktopEntries::IconSearch(QString()).find(QStringLiteral("both")).size(), QSize(48, 48));
    // The size tells the themes apart: "both" is 48 pixels in hicolor and 32 in Chosen.
    EXPECT_EQ(DesktopEntries::IconSearch(QStringLiteral("Gone")).find(QStringLiteral("both")).size(),
        QSize(48, 48));
    // An index that is a FIFO is no theme.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/Piped")));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(data + QStringLiteral("/icons/Piped/index.theme")).constData(), 0600), 0);
    EXPECT_EQ(DesktopEntries::IconSearch(QStringLiteral("Piped")).find(QStringLiteral("both")).size(),
        QSize(48, 48));
}

// A hundred windows of one program ask for one entry's icon a hundred times: it is read once, and
// again only when the entry changes.
TEST(DesktopEntries, AnEntrysIconIsReadOnceUntilTheEntryChanges)
{
    Folders f;
    // The two icons differ in size, so the size returned shows which file the catalogue has read.
    const QString small = f.tmp.path() + QStringLiteral("/small.png");
    const QString large = f.tmp.path() + QStringLiteral("/large.png");
    QImage(16, 16, QImage::Format_ARGB32).save(small);
    QImage(32, 32, QImage::Format_ARGB32).save(large);
    const QString path = f.write(f.system(), QStringLiteral("t.desktop"),
        Folders::entry(QStringLiteral("T"), QStringLiteral("Icon=") + small));
    XdgCatalogue catalogue(nullptr, { f.system() });
    EXPECT_EQ(catalogue.icon(path).size(), QSize(16, 16));
    // With the file gone, a second reading could only fail; getting 16 by 16 again proves the
    // image was kept.
    ASSERT_TRUE(QFile::remove(small));
    EXPECT_EQ(catalogue.icon(path).size(), QSize(16, 16)) << "read again, not kept";

    f.write(f.system(), QStringLiteral("t.desktop"),
        Folders::entry(QStringLiteral("T"), QStringLiteral("Icon=") + large));
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
    // The rewrite may fall within the same clock tick as the first write and leave the
    // modification time equal. Moving it five seconds ahead makes the change certain to be seen.
    // setFileTime() works only on an open file.
    ASSERT_TRUE(
        entry.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    entry.close();
    EXPECT_EQ(catalogue.icon(path).size(), QSize(32, 32));
}

// Any program of the user can leave a FIFO or a device where an entry or its icon should be: it is
// no entry and no icon, and reading it does not wait for a writer.
TEST(DesktopEntries, AFifoInPlaceOfAnIconOrAnEntryIsNone)
{
    Folders f;
    const QString fifoIcon = f.tmp.path() + QStringLiteral("/icon.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoIcon).constData(), 0600), 0);
    EXPECT_TRUE(DesktopEntries::icon(fifoIcon).isNull());
    // Reading this device would never reach an end, so it has to be turned down before its
    // contents are read.
    EXPECT_TRUE(DesktopEntries::icon(QStringLiteral("/dev/zero")).isNull());
    const QString path = f.write(f.system(), QStringLiteral("i.desktop"),
        Folders::entry(QStringLiteral("I"), QStringLiteral("Icon=") + fifoIcon));
    XdgCatalogue catalogue(nullptr, { f.system() });
    EXPECT_TRUE(catalogue.icon(path).isNull());
    // A bad icon costs the entry only its picture; it is still an application with its name.
    EXPECT_EQ(catalogue.application(path)->name, QStringLiteral("I"));

    const QString fifoEntry = f.system() + QStringLiteral("/fifo.desktop");
    // mkfifo() creates no parent folders; the system folder exists because the entry above was
    // written first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoEntry).constData(), 0600), 0);
    EXPECT_FALSE(DesktopEntries::read(fifoEntry, QString()).has_value());
    // One is i.desktop; the FIFO beside it adds nothing to the list.
    EXPECT_EQ(catalogue.installedApplications().size(), 1);
}

// The login item the shell writes for a program whose path holds "%" starts that program.
TEST(DesktopEntries, ALoginItemForAPathWithAPercentSignLaunches)
{
    Folders f;
    // Each odd character tests a different rule of the Exec line: the percent sign must be
    // doubled, the quotes and the dollar sign escaped, and the spaces kept inside quotes.
    const QString folder = f.tmp.path() + QStringLiteral("/100% \"sure\" $HOME");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/malvory");
    {
        // The inner block closes the script before it is launched, since Linux refuses to execute
        // a file that is still open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // $0 is the path the script was started by, so the marker appears beside the program only
        // if that path came through intact.
        script.write("#!/bin/sh\ntouch \"$0.ran\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString entry = f.write(f.system(), QStringLiteral("malvory.desktop"),
        QString::fromUtf8(LinuxLoginItems::entryText(program)));
    const auto read = DesktopEntries::read(entry, QString());
    ASSERT_TRUE(read);
    // Writing and reading must cancel out: the text made by entryText() parses back to exactly one
    // argument, the original path.
    EXPECT_EQ(DesktopEntries::arguments(*read), QStringList { program });
    XdgCatalogue catalogue(nullptr, { f.system() });
    EXPECT_TRUE(catalogue.launch(entry));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(program + QStringLiteral(".ran")); }));
}

TEST(DesktopEntries, WindowsAreMatchedByStartupClassThenById)
{
    Folders f;
    // The id "debian-xterm" is not the window's class, so this match has to come from
    // StartupWMClass.
    f.write(f.system(), QStringLiteral("debian-xterm.desktop"),
        Folders::entry(QStringLiteral("XTerm"), QStringLiteral("StartupWMClass=XTerm")));
    f.write(
        f.system(), QStringLiteral("org.example.Editor.desktop"), Folders::entry(QStringLiteral("Editor")));
    XdgCatalogue catalogue(nullptr, { f.system() });
    EXPECT_EQ(catalogue.matchWindowClass(QStringLiteral("xterm"), QStringLiteral("XTerm"))->id,
        QStringLiteral("debian-xterm"));
    // This entry has no StartupWMClass and is found by its id, with case ignored:
    // "org.example.editor" matches org.example.Editor.
    EXPECT_EQ(catalogue.matchWindowClass(QStringLiteral("editor"), QStringLiteral("org.example.editor"))->id,
        QStringLiteral("org.example.Editor"));
    EXPECT_FALSE(catalogue.matchWindowClass(QStringLiteral("xeyes"), QStringLiteral("XEyes")).has_value());
}

TEST(DesktopEntries, LaunchStartsTheProgram)
{
    Folders f;
    const QString marker = f.tmp.path() + QStringLiteral("/launched");
    // arg() replaces only %1 and leaves %F for the entry parser, which drops it when no files are
    // given. touch then gets the marker path as its one argument.
    const QString path = f.write(f.system(), QStringLiteral("t.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=T\nExec=touch \"%1\" %F\n").arg(marker));
    XdgCatalogue catalogue(nullptr, { f.system() });
    EXPECT_TRUE(catalogue.launch(path));
    // A true result from launch() does not mean the program has finished, so the marker is waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(marker); }));
    EXPECT_FALSE(catalogue.launch(f.tmp.path() + QStringLiteral("/none.desktop")));
}

TEST(DesktopEntries, LaunchingARunningApplicationBringsItForward)
{
    SKIP_WITHOUT_RIG();
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    const quint32 xterm = startWindow({ "xterm" });
    const quint32 other = startWindow({ "xterm" });
    ASSERT_TRUE(xterm && other);
    // The second xterm is put in front first; otherwise the first could be active already and the
    // launch would prove nothing.
    ASSERT_TRUE(bringToFront(other));
    const qsizetype windows = clientList().size();
    // Two xterms run; the first of them comes forward.
    EXPECT_TRUE(
        backend->appCatalogue().launch(QStringLiteral("/usr/share/applications/debian-xterm.desktop")));
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == xterm; }));
    // A wrongly started third xterm would need a moment to appear, so the count is compared only
    // after a pause.
    settle(300);
    EXPECT_EQ(clientList().size(), windows);
}

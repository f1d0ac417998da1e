/*
 * Types text into the Run dialog and checks what it leads to: an application, a folder, a web
 * address, a program with arguments, or a note that nothing was found. Catalogue, file actions,
 * address opener and stored defaults are simulated and keep records, so a test compares those
 * records before and after a Return key. Callbacks passed in the shell count beeps and other side
 * effects and name the folders, which lie in a temporary home. Further tests cover the history,
 * which is kept in the defaults, and the panel's place next to the bar.
 */
#include "main/core/bar_helpers.h"
#include "main/core/settings.h"
#include "main/start/run_dialog.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_file_actions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds one dialog ready to be typed into, hidden until a test shows it, with the simulated
// services it was given.
struct RunDialogTest : ::testing::Test {
    SimDesktop sim;
    SimFileActions files;
    QTemporaryDir home;
    // Declared after the simulator, the file actions and the temporary home, so it is destroyed
    // before the objects it points to.
    std::unique_ptr<RunDialog> dialog;
    int taskManagerOpened = 0;
    int beeps = 0;
    int startMenuClosed = 0;

    RunDialogTest()
    {
        sim.install();
        // Only these folders are made. The application data folder is left out on purpose, so that
        // its alias has a missing target.
        for (const char* folder : { "Documents", "Downloads", "Desktop", "x" }) {
            QDir(home.path()).mkpath(QString::fromUtf8(folder));
        }
        RunDialog::Shell shell;
        shell.openTaskManager = [this] { ++taskManagerOpened; };
        shell.beep = [this] { ++beeps; };
        shell.closeStartMenu = [this] { ++startMenuClosed; };
        shell.folder = [this](RunDialog::Folder f) {
            switch (f) {
            case RunDialog::Folder::home:
                return home.path();
            case RunDialog::Folder::documents:
                return home.filePath(QStringLiteral("Documents"));
            case RunDialog::Folder::downloads:
                return home.filePath(QStringLiteral("Downloads"));
            case RunDialog::Folder::desktop:
                return home.filePath(QStringLiteral("Desktop"));
            case RunDialog::Folder::appData:
                return home.filePath(QStringLiteral(".local/share")); // not made: missing
            }
            return QString();
        };
        // The dialog gets plain pointers to the simulated services, while the shell of callbacks
        // carries the fixture's counters and folders.
        dialog = std::make_unique<RunDialog>(
            RunDialog::Ports { &sim.catalogue(), &files, &sim.urlOpener(), &sim.defaults(), &sim.screens() },
            shell);
    }

    // The stem goes into both the file name and the identifier, while the name is what a user
    // would see, so a test can match an application by either.
    void install(const QString& stem, const QString& name)
    {
        sim.catalogue().add({ QStringLiteral("/usr/share/applications/") + stem + QStringLiteral(".app"),
            name, QStringLiteral("org.example.") + stem });
    }
    // Builds the same path as install, so the two have to be changed together.
    static QString app(const QString& stem)
    {
        return QStringLiteral("/usr/share/applications/") + stem + ".app";
    }

    // Shows the dialog, types text into its field and presses Return.
    void type(const QString& text)
    {
        // Toggling a visible dialog would hide it, and it stays visible after a failure, so it is
        // shown only when hidden.
        if (!dialog->panel()->isVisible()) {
            dialog->toggle();
        }
        dialog->field()->setText(text);
        // Goes through the field's key handling, so the link between the Return key and running
        // the text is tested too.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    }
    QStringList history() const { return dialog->history(); }
};

} // namespace

// Each text typed and what the user then sees: what opened, or the note.
TEST_F(RunDialogTest, TheRulesInOrder)
{
    // The set is chosen to collide: two applications whose file names begin alike, one named like
    // the Task Manager alias, and one whose name is also the start of a web address.
    install(QStringLiteral("debian-uxterm"), QStringLiteral("UXTerm"));
    install(QStringLiteral("debian-xterm"), QStringLiteral("XTerm"));
    install(QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator"));
    install(QStringLiteral("taskmgr"), QStringLiteral("Task manager lookalike"));
    install(QStringLiteral("example"), QStringLiteral("Example"));
    // Also installed as an application. Typed alone the application wins; typed with arguments the
    // program runs.
    files.addProgram(QStringLiteral("xterm"));
    files.addProgram(QStringLiteral("python3.11"));
    const QString h = home.path();
    struct Case {
        QString typed;
        QString opened; // "tm", "app:<stem>", "file:<path>", "url:<address>", "run:<words|...>" or "note"
    };
    // Each row shows which rule wins when several could match. "debian" begins two file names and
    // UXTerm sorts before XTerm, so it opens debian-uxterm; "XT" begins only the name XTerm.
    // Quotes group words and are removed, so 'two words' reaches the program as one argument.
    const QList<Case> cases {
        { "taskmgr", "tm" },
        { "  TaskMgr\t", "tm" },
        { "calc", "app:org.gnome.Calculator" },
        { "CMD", "app:debian-xterm" }, // the terminal: the first candidate installed
        { "  Documents ", "file:" + h + "/Documents" },
        { "explorer", "file:" + h },
        { ".", "file:" + h },
        { "desktop", "file:" + h + "/Desktop" },
        { "appdata", "note" }, // its folder does not exist here
        { "notepad", "note" }, // no text editor is installed
        { "~", "file:" + h },
        { "~/x", "file:" + h + "/x" },
        { "~/missing", "note" },
        { "~nobody/x", "note" },
        { h + "/Downloads", "file:" + h + "/Downloads" },
        { "/no/such/place", "note" },
        { "HTTPS://Example.org/a?b=c", "url:HTTPS://Example.org/a?b=c" },
        { "http://example.org", "url:http://example.org" },
        { "xterm", "app:debian-xterm" }, // its name, exactly
        { "debian-x", "app:debian-xterm" }, // its file name, begun
        { "debian", "app:debian-uxterm" }, // the first in name order that begins so
        { "XT", "app:debian-xterm" },
        { "example", "app:example" }, // an application before a web address
        { "example.com", "url:https://example.com" },
        { "xterm -title ran", "run:xterm|-title|ran" }, // a program on PATH with its arguments
        { "xterm -title 'two words' -e \"a;b\"", "run:xterm|-title|two words|-e|a;b" },
        { "python3.11", "run:python3.11" }, // a program before a web address
        { "nosuch -x", "note" },
        { "xterm; rm -rf ~", "note" }, // "xterm;" is no program: nothing reads the rest as a command
        { "my site.com", "note" },
        { "nothing here", "note" },
        { "zzz", "note" },
    };
    for (const Case& c : cases) {
        // The records grow from row to row, so their sizes are taken before typing and a larger
        // one afterwards shows which kind of action ran.
        const qsizetype launched = sim.catalogue().launched().size();
        const qsizetype opened = files.opened().size();
        const qsizetype urls = sim.urlOpener().opened().size();
        const qsizetype ran = files.ran().size();
        const int tm = taskManagerOpened;
        const int beeped = beeps;
        type(c.typed);
        QString got = QStringLiteral("nothing");
        if (taskManagerOpened > tm) {
            got = QStringLiteral("tm");
        } else if (sim.catalogue().launched().size() > launched) {
            // Removes just the last suffix: org.gnome.Calculator.app gives org.gnome.Calculator,
            // where baseName would stop at "org".
            got = QStringLiteral("app:") + QFileInfo(sim.catalogue().launched().last()).completeBaseName();
        } else if (files.opened().size() > opened) {
            got = QStringLiteral("file:") + files.opened().last();
        } else if (sim.urlOpener().opened().size() > urls) {
            got = QStringLiteral("url:") + sim.urlOpener().opened().last();
        } else if (files.ran().size() > ran) {
            got = QStringLiteral("run:") + files.ran().last().join(u'|');
        } else if (!dialog->note().isEmpty() && beeps == beeped + 1) {
            got = QStringLiteral("note");
        }
        EXPECT_EQ(got, c.opened) << qPrintable(c.typed);
        // The dialog closes after a success and stays open after a failure, so that the text can
        // be corrected.
        EXPECT_EQ(dialog->panel()->isVisible(), got == QLatin1String("note")) << qPrintable(c.typed);
    }
}

// Without the application's folders, the desktop's own (Dokumente, say) come from the platform,
// never from Qt, which reads their names blocking.
TEST_F(RunDialogTest, TheFolderAliasesOpenTheFoldersThePlatformNames)
{
    const std::pair<UserFolders::Kind, const char*> named[] = { { UserFolders::Kind::documents, "Dokumente" },
        { UserFolders::Kind::downloads, "Téléchargements" }, { UserFolders::Kind::desktop, "Schreibtisch" } };
    for (const auto& [kind, name] : named) {
        // The folders have to exist, because an alias whose folder is missing ends in a note.
        QDir(home.path()).mkpath(QString::fromUtf8(name));
        sim.userFolders().setPath(kind, home.filePath(QString::fromUtf8(name)));
    }
    RunDialog::Ports ports = RunDialog::Ports::of(sim.platform());
    // The platform's ports are kept except for this one, which is replaced so that the test can
    // read which folder was opened.
    ports.files = &files;
    // The shell names no folders, so the dialog has to take them from the platform. Replacing the
    // fixture's dialog lets type() work on the new one.
    dialog = std::make_unique<RunDialog>(ports, RunDialog::Shell { .beep = [] {} });
    for (const auto& [typed, name] : { std::pair { "documents", "Dokumente" },
             { "Downloads", "Téléchargements" }, { "desktop", "Schreibtisch" } }) {
        type(QString::fromUtf8(typed));
        ASSERT_FALSE(files.opened().isEmpty()) << typed;
        EXPECT_EQ(files.opened().last(), home.filePath(QString::fromUtf8(name))) << typed;
    }
}

// The note quotes the text without its outer spaces, while the field keeps it exactly as typed,
// and a failed entry does not reach the history.
TEST_F(RunDialogTest, AFailureSaysWhatWasNotFoundAndKeepsTheText)
{
    type(QStringLiteral("  no such thing "));
    EXPECT_EQ(dialog->note(), QStringLiteral("Can't find “no such thing”. Check the name and try again."));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(dialog->panel()->isVisible());
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("  no such thing "));
    EXPECT_TRUE(history().isEmpty());

    // A name that is markup stays text.
    type(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(dialog->note(), QStringLiteral("Can't find “<b>x</b>”. Check the name and try again."));
}

TEST_F(RunDialogTest, EmptyInputDoesNothingAtAll)
{
    // Spaces and tabs alone count as empty, which is neither a success nor a failure: no note, no
    // beep, and the panel stays open.
    type(QStringLiteral(" \t "));
    EXPECT_TRUE(dialog->note().isEmpty());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(dialog->panel()->isVisible());
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(RunDialogTest, AnApplicationThatCannotStartIsAFailure)
{
    install(QStringLiteral("debian-xterm"), QStringLiteral("XTerm"));
    // The application is still found in the catalogue but its launch fails, which must be reported
    // like a name that matches nothing.
    sim.catalogue().setLaunchFails(app(QStringLiteral("debian-xterm")));
    type(QStringLiteral("xterm"));
    EXPECT_EQ(dialog->note(), QStringLiteral("Can't find “xterm”. Check the name and try again."));
    EXPECT_TRUE(dialog->panel()->isVisible());
    EXPECT_TRUE(history().isEmpty());
    // The same for an alias whose application cannot start.
    type(QStringLiteral("terminal"));
    EXPECT_EQ(dialog->note(), QStringLiteral("Can't find “terminal”. Check the name and try again."));
}

TEST_F(RunDialogTest, AFolderThatIsThereButCannotBeOpenedSaysSo)
{
    // As on a machine without xdg-utils: the folder exists, nothing can show it.
    files.setCanOpen(false);
    // This folder was made by the fixture, so the failure lies in opening it, and the note names
    // the missing program instead of blaming the name.
    type(QStringLiteral("~/x"));
    EXPECT_EQ(
        dialog->note(), QStringLiteral("Can't open “~/x”: no program to open it is installed (xdg-open)."));
    EXPECT_TRUE(dialog->panel()->isVisible());
    // Opening is still switched off, yet the note is the ordinary one: a missing folder is
    // reported as not found.
    type(QStringLiteral("~/missing"));
    EXPECT_EQ(dialog->note(), QStringLiteral("Can't find “~/missing”. Check the name and try again."));
}

TEST_F(RunDialogTest, AWebAddressTheBrowserRefusesIsAFailure)
{
    // Having no address opener plays the part of a browser that refuses. The text would otherwise
    // succeed, as example.com is taken for a web address.
    RunDialog noBrowser({ &sim.catalogue(), &files, nullptr, &sim.defaults(), &sim.screens() },
        { .beep = [this] { ++beeps; } });
    // Shown first, so that a visible panel afterwards means that the failure kept it open.
    noBrowser.toggle();
    noBrowser.run(QStringLiteral("example.com"));
    EXPECT_FALSE(noBrowser.note().isEmpty());
    EXPECT_TRUE(noBrowser.panel()->isVisible());
}

// Pins the names and order of the alias table, then checks that each alias has a target and that
// some of them launch the expected application.
TEST_F(RunDialogTest, EveryAliasOfTheTable)
{
    QStringList names;
    for (const RunDialog::Alias& a : RunDialog::aliases()) {
        names << a.name;
    }
    EXPECT_EQ(names,
        (QStringList { "cmd", "powershell", "terminal", "control", "settings", "ms-settings:", "calc",
            "notepad", "write", "wordpad", "mspaint", "snippingtool", "msinfo32", "diskmgmt.msc", "eventvwr",
            "explorer", "documents", "downloads", "desktop", ".", "appdata" }));
    // With this system's applications installed, each application alias finds one; the Mac's names
    // serve the simulated desktop.
    for (const char* stem :
        { "org.gnome.Terminal", "org.gnome.Settings", "gnome-calculator", "org.gnome.TextEditor", "eog",
            "org.gnome.Screenshot", "hardinfo", "gnome-disks", "org.gnome.Logs" }) {
        install(QString::fromUtf8(stem), QString::fromUtf8(stem));
    }
    for (const RunDialog::Alias& a : RunDialog::aliases()) {
        // An alias leads to either a folder or an application, not both and not neither. The check
        // relies on the applications installed just above.
        EXPECT_EQ(a.folder.has_value(), !dialog->aliasApp(a).has_value()) << qPrintable(a.name);
    }
    for (const char* typed : { "mspaint", "SnippingTool", "eventvwr", "diskmgmt.msc", "msinfo32", "write" }) {
        type(QString::fromUtf8(typed));
        EXPECT_FALSE(dialog->panel()->isVisible()) << typed;
    }
    // The launches stand in the order typed, so mspaint pairs with eog and write, typed last, with
    // the text editor.
    EXPECT_EQ(sim.catalogue().launched(),
        (QStringList { app("eog"), app("org.gnome.Screenshot"), app("org.gnome.Logs"), app("gnome-disks"),
            app("hardinfo"), app("org.gnome.TextEditor") }));
}

TEST_F(RunDialogTest, HistoryKeepsFifteenNewestFirstOnceEachInTheLastCase)
{
    install(QStringLiteral("debian-xterm"), QStringLiteral("XTerm"));
    type(QStringLiteral("xterm"));
    type(QStringLiteral("Documents"));
    // Matches the first entry when case is ignored, so that one is replaced and the new spelling
    // moves to the front.
    type(QStringLiteral("XTERM"));
    EXPECT_EQ(history(), (QStringList { "XTERM", "Documents" })) << "as typed, not the alias's target";
    type(QStringLiteral("nothing at all"));
    EXPECT_EQ(history(), (QStringList { "XTERM", "Documents" })) << "failures are not kept";

    // Fifteen web addresses on top of the two entries already kept make seventeen; the limit of
    // fifteen drops Documents and then XTERM.
    for (int i = 1; i <= 15; ++i) {
        type(QStringLiteral("site%1.example").arg(i));
    }
    QStringList expected;
    for (int i = 15; i >= 1; --i) {
        expected << QStringLiteral("site%1.example").arg(i);
    }
    EXPECT_EQ(history(), expected) << "the 16th and 17th pushed the oldest out";
    // The list is also stored in the defaults, in the same order, and not just held by the dialog.
    EXPECT_EQ(sim.defaults().object(QStringLiteral("runHistory")), plist::Value(expected));
}

TEST_F(RunDialogTest, ADamagedHistoryReadsAsWhatTextsItHolds)
{
    // A stored value of the wrong type reads as an empty history, and the next success writes a
    // proper list over it.
    sim.defaults().set(QStringLiteral("runHistory"), plist::Value(QStringLiteral("not a list")));
    EXPECT_TRUE(history().isEmpty());
    type(QStringLiteral("documents"));
    EXPECT_EQ(history(), QStringList { "documents" });

    // Entries that are not text are skipped one by one: of 7, "calc" and true, just "calc" is
    // left.
    sim.defaults().set(QStringLiteral("runHistory"),
        plist::Value(
            plist::Array { plist::Value(7), plist::Value(QStringLiteral("calc")), plist::Value(true) }));
    EXPECT_EQ(history(), QStringList { "calc" });
}

// Covers an empty history, then one entry, then three, closing the dialog before each change so
// that the next showing picks up the new list.
TEST_F(RunDialogTest, ShowingPutsTheNewestEntryInTheFieldAndArrowsStepThroughTheHistory)
{
    dialog->toggle();
    EXPECT_EQ(startMenuClosed, 1);
    EXPECT_EQ(dialog->field()->text(), QString());
    QTest::keyClick(dialog->field(), Qt::Key_Up);
    QTest::keyClick(dialog->field(), Qt::Key_Down);
    EXPECT_EQ(dialog->field()->text(), QString()) << "an empty history: the arrows do nothing";
    dialog->close();

    sim.defaults().set(QStringLiteral("runHistory"), plist::Value(QStringList { "one" }));
    dialog->toggle();
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("one"));
    // Text that is in no history entry makes the step visible: the arrow must replace it with the
    // single entry, whichever direction is pressed.
    dialog->field()->setText(QStringLiteral("typed"));
    QTest::keyClick(dialog->field(), Qt::Key_Down);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("one"));
    dialog->field()->setText(QStringLiteral("typed"));
    QTest::keyClick(dialog->field(), Qt::Key_Up);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("one"));
    dialog->close();

    sim.defaults().set(QStringLiteral("runHistory"), plist::Value(QStringList { "new", "mid", "old" }));
    dialog->toggle();
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("new"));
    // The whole entry is selected, so the first key typed overwrites it.
    EXPECT_EQ(dialog->field()->selectedText(), QStringLiteral("new")) << "typing replaces it";
    QStringList seen;
    // Showing fills in the newest entry without counting it as a step, so the first Up lands on
    // "new" again. Two more reach "mid" and "old", the fourth stays at "old", and the Downs go
    // back to "new" and stop there.
    for (Qt::Key k :
        { Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down }) {
        QTest::keyClick(dialog->field(), k);
        seen << dialog->field()->text();
    }
    EXPECT_EQ(seen, (QStringList { "new", "mid", "old", "old", "mid", "new", "new" }));
}

TEST_F(RunDialogTest, EachShowingStartsAfreshAndEscapeHides)
{
    sim.defaults().set(QStringLiteral("runHistory"), plist::Value(QStringList { "new", "old" }));
    type(QStringLiteral("nowhere"));
    EXPECT_FALSE(dialog->note().isEmpty());
    // Two steps move the position to "old", so that the next showing has something to reset.
    QTest::keyClick(dialog->field(), Qt::Key_Up);
    QTest::keyClick(dialog->field(), Qt::Key_Up);
    QTest::keyClick(dialog->field(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->panel()->isVisible());

    dialog->toggle();
    EXPECT_TRUE(dialog->panel()->isVisible());
    EXPECT_TRUE(dialog->note().isEmpty());
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("new"));
    // -1 means that no entry has been stepped to yet, even though the field already shows the
    // newest one.
    EXPECT_EQ(dialog->historyIndex(), -1);
    // The same call hides the dialog when it is visible.
    dialog->toggle();
    EXPECT_FALSE(dialog->panel()->isVisible());
}

TEST_F(RunDialogTest, TheDialogStandsAboveTheBarsLeftEnd)
{
    const Rect screen(0, 0, 1440, 900);
    // Heights count upward from the bottom of the screen, so this bar fills 0 to 40 and the
    // panel's lower edge belongs at 40 + 6 = 46.
    const Rect bar(0, 0, 1440, 40);
    RunDialog placed({ &sim.catalogue(), &files, &sim.urlOpener(), &sim.defaults(), &sim.screens() },
        { .screenFrame = [&] { return std::optional(screen); },
            .barFrame = [&] { return std::optional(bar); } });
    placed.toggle();
    // Qt counts downward from the top, so the geometry is converted before it is compared with the
    // bar's coordinates.
    const Rect frame = fromQtRect(placed.panel()->geometry());
    EXPECT_EQ(frame.minX(), 8);
    EXPECT_EQ(frame.minY(), 46) << "6 points above the bar, however tall its fonts make it";
    EXPECT_EQ(frame.size.width, 440);
    // Only a minimum is checked, since the height depends on the fonts in use.
    EXPECT_GE(frame.size.height, 132);

    // Below a bar at the top of the screen.
    placed.close();
    // Which side of the bar the panel stands on follows this setting, so it is changed along with
    // the frame.
    Settings::setBarTop(true);
    const Rect topBar(0, 860, 1440, 40);
    RunDialog below({ &sim.catalogue(), &files, &sim.urlOpener(), &sim.defaults(), &sim.screens() },
        { .screenFrame = [&] { return std::optional(screen); },
            .barFrame = [&] { return std::optional(topBar); } });
    below.toggle();
    // The bar's lower edge is at 860, and the panel's upper edge must stay 6 below it: 860 - 6 =
    // 854.
    EXPECT_EQ(fromQtRect(below.panel()->geometry()).maxY(), 854);
    // Puts the bar back at the bottom for code that reads the setting afterwards.
    Settings::setBarTop(false);
}

// A long note (it repeats what was typed) wraps inside the panel: the panel keeps its width and
// grows away from the bar, never over it.
TEST_F(RunDialogTest, ALongNoteWrapsAndThePanelGrowsAwayFromTheBar)
{
    const Rect screen(0, 0, 1440, 900);
    const Rect bar(0, 0, 1440, 40);
    RunDialog placed({ &sim.catalogue(), &files, &sim.urlOpener(), &sim.defaults(), &sim.screens() },
        { .screenFrame = [&] { return std::optional(screen); },
            .barFrame = [&] { return std::optional(bar); } });
    placed.toggle();
    const Rect before = fromQtRect(placed.panel()->geometry());
    // Twelve repeats of eight characters, less the trailing space, give 95 characters, too many
    // for one line of a panel 440 wide.
    placed.field()->setText(QStringLiteral("nowhere ").repeated(12).trimmed());
    QTest::keyClick(placed.field(), Qt::Key_Return);
    ASSERT_TRUE(placed.note().size() > 80) << placed.note().toStdString();
    // Lets waiting layout and resize events run before the panel is measured again.
    QCoreApplication::processEvents();
    const Rect after = fromQtRect(placed.panel()->geometry());
    EXPECT_EQ(after.size.width, before.size.width);
    // The lower edge has not moved although the panel is taller, so the extra height went upward,
    // away from the bar.
    EXPECT_EQ(after.minY(), 46) << "6 points above the bar";
    EXPECT_GT(after.size.height, before.size.height) << "the wrapped note is taller";
    const QLabel* note = placed.panel()->note();
    EXPECT_LE(note->geometry().right(), placed.panel()->width()) << "the note stands inside the panel";
    // The label must be about two text lines high; the 2 taken off allows for small differences in
    // how the font is measured.
    EXPECT_GE(note->height(), 2 * note->fontMetrics().height() - 2);
    placed.close();
}

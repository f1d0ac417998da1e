/*
 * Checks that the set-up writes its preferences, keeps the earlier ones as a backup in the shell's
 * defaults and restores them on request, and that the address bar's diagnostic report tells what
 * works and what failed. Each test drives a simulated desktop over a temporary home, arranging the
 * file manager's state first and then comparing its preferences, restart count and stored backup.
 * Apply has to come before put back, because the backup made by the first apply is what put back
 * reads.
 */
#include "file_manager_fixture.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/file_manager_setup.h"
#include "platform/sim/sim_desktop.h"

#include <QUrl>

namespace {

class FileManagerSetupTest : public ::testing::Test {
protected:
    void SetUp() override { sim.install(); }
    SimFileManager& fm() { return sim.fileManager(); }
    std::optional<plist::Value> pref(const char* domain, const char* key)
    {
        return fm().preference(QString::fromUtf8(domain), QString::fromUtf8(key));
    }

    // What current() gives; the simulated file manager answers at once.
    static QString now(const FileManagerSetup& setup)
    {
        // The callback writes to a local by reference, so this works only because the answer
        // arrives before current() returns. Without an answer the placeholder stays and the
        // caller's comparison fails.
        QString text = QStringLiteral("<no answer>");
        setup.current([&](const QString& t) { text = t; });
        return text;
    }

    // Members are built in this order and destroyed in reverse, so the temporary HOME is in place
    // before the desktop exists and outlives it.
    TempHome home;
    SimDesktop sim;
};

} // namespace

TEST_F(FileManagerSetupTest, SetUpAndPutBackOnAnUntouchedSystem)
{
    FileManagerSetup setup(&fm(), sim.defaults());
    fm().launch();
    // Without a backup there is nothing to return to, so the dialog offers only two buttons; the
    // third appears after apply.
    EXPECT_FALSE(setup.hasBackup());
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel" }));
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=unset ShowPathbar=unset")));

    setup.apply();
    const auto backup = sim.defaults().object(FileManagerSetup::backupKey)->asDict();
    ASSERT_TRUE(backup);
    // One entry for each of the eight preferences. None had a value before, so each holds the
    // marker that tells put back to remove the key.
    EXPECT_EQ(backup->size(), 8);
    for (const plist::Value& v : *backup) {
        EXPECT_EQ(v.asString(), QStringLiteral("__unset__"));
    }
    EXPECT_TRUE(backup->contains(QStringLiteral("global|AppleShowAllExtensions")));
    EXPECT_EQ(pref("finder", "_FXSortFoldersFirst"), plist::Value(true));
    EXPECT_EQ(pref("finder", "FXPreferredViewStyle"), plist::Value("Nlsv"));
    const QString homeUrl = QUrl::fromLocalFile(home.path() + QStringLiteral("/")).toString();
    EXPECT_EQ(pref("finder", "NewWindowTargetPath"), plist::Value(homeUrl));
    // Written before the restart and again after it.
    EXPECT_EQ(fm().restarts(), 1);
    EXPECT_EQ(fm().syncs(), 2);
    // The snapshot taken at the restart already holds the final values, so the second write
    // changed nothing that the first had not set.
    EXPECT_EQ(fm().preferencesAtRestart(), fm().preferences());
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=1 ")));
    EXPECT_TRUE(now(setup).contains(QStringLiteral("NewWindowTargetPath=") + homeUrl));
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel", "Put Back My Settings" }));

    setup.putBack();
    // Removing the keys, not writing defaults over them, is what leaves the map empty.
    EXPECT_TRUE(fm().preferences().isEmpty());
    EXPECT_FALSE(setup.hasBackup());
    EXPECT_EQ(fm().restarts(), 2);
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel" }));
}

TEST_F(FileManagerSetupTest, TheFirstSetUpsValuesComeBackExactlyWithTheirKinds)
{
    // The user's own values, of several kinds.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("_FXSortFoldersFirst"), false);
    fm().setPreference(
        QStringLiteral("finder"), QStringLiteral("FXPreferredViewStyle"), QStringLiteral("icnv"));
    // An integer 0, next to the boolean false above: the two are easily confused, so their kinds
    // are checked at the end.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowStatusBar"), qint64(0));
    // The final comparison covers the whole map, so this entry also has to survive both set-ups
    // and the put back.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("Unrelated"), QStringLiteral("kept"));
    const auto before = fm().preferences();

    // Each step uses a new object, so the backup has to be found in the defaults and not in the
    // object's memory.
    FileManagerSetup(&fm(), sim.defaults()).apply();
    // The user changes a value in the file manager, then sets up again: the first backup counts.
    fm().setPreference(
        QStringLiteral("finder"), QStringLiteral("FXPreferredViewStyle"), QStringLiteral("clmv"));
    // The view style goes icnv, Nlsv, clmv, Nlsv and finally back to icnv. A backup renewed here
    // would bring back clmv instead.
    FileManagerSetup(&fm(), sim.defaults()).apply();
    // The shell's own defaults keep the backup through a restart of the shell in between.
    const plist::Dict domain = sim.defaults().dictionary();
    // Only the defaults of this second desktop are used; the preferences are still those of the
    // first one's file manager.
    SimDesktop later;
    later.defaults().replaceAll(domain);
    FileManagerSetup(&fm(), later.defaults()).putBack();

    EXPECT_EQ(fm().preferences(), before);
    // The kinds are checked on their own, so a false that came back as 0, or the reverse, is
    // noticed.
    EXPECT_TRUE(pref("finder", "_FXSortFoldersFirst")->isBool());
    EXPECT_TRUE(pref("finder", "ShowStatusBar")->isInteger());
}

TEST_F(FileManagerSetupTest, MalformedBackupEntriesAreSkipped)
{
    plist::Dict backup;
    // Keys have the form domain|key. This entry and the last are well formed; the three between
    // lack the separator, the domain or the key.
    backup.insert(QStringLiteral("finder|ShowPathbar"), false);
    backup.insert(QStringLiteral("noseparator"), true);
    backup.insert(QStringLiteral("|ShowStatusBar"), true);
    backup.insert(QStringLiteral("finder|"), true);
    backup.insert(QStringLiteral("global|AppleShowAllExtensions"), QStringLiteral("__unset__"));
    sim.defaults().set(FileManagerSetup::backupKey, backup);
    fm().setPreference(QStringLiteral("global"), QStringLiteral("AppleShowAllExtensions"), true);
    FileManagerSetup setup(&fm(), sim.defaults());
    setup.putBack();
    // The value false is written and the marked key removed. Had a malformed entry been written
    // too, the map would hold more than this one item.
    QMap<QString, plist::Value> expected;
    expected.insert(QStringLiteral("finder|ShowPathbar"), false);
    EXPECT_EQ(fm().preferences(), expected);
    // The backup is dropped although some of its entries were skipped, so they do not keep the put
    // back button alive.
    EXPECT_FALSE(setup.hasBackup());
    // Nothing to put back: nothing happens.
    const int restarts = fm().restarts();
    setup.putBack();
    EXPECT_EQ(fm().restarts(), restarts);
}

TEST_F(FileManagerSetupTest, TheReportOverAFixtureHome)
{
    const QString docs = home / QStringLiteral("Documents");
    sim.fileManager().openWindow(docs);
    const QString text = AddressBar::report();
    QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
    // The text ends with a newline, so the split leaves an empty last item that would upset the
    // counts below.
    lines.removeLast();
    // These twelve lines follow from the fixture and the simulated screen, so they are compared
    // whole. "Doc" begins Documents, Docs and Doctor.txt in the home and completes to nothing,
    // while "~/Down" fits Downloads alone and gains a slash.
    const QStringList expected = {
        QStringLiteral("trusted: true"),
        QStringLiteral("front window folder: %1  title: Documents").arg(docs),
        QStringLiteral("menus end at: 300"),
        QStringLiteral("screen: 1440 wide, menu bar 25 high, notch starts at: no notch"),
        QStringLiteral("parts: me > Documents"),
        QStringLiteral("resolve ~: ") + home.path(),
        QStringLiteral("resolve downloads: ") + (home / QStringLiteral("Downloads")),
        QStringLiteral("resolve /applications: not found"),
        QStringLiteral("resolve nosuchfolder-xyz: not found"),
        QStringLiteral("complete Doc: nothing"),
        QStringLiteral("complete ~/Down: ~/Downloads/"),
        QStringLiteral("complete /App: nothing"),
    };
    // Stops the test before the tail is indexed if the report is too short: twelve fixed lines and
    // at least four more.
    ASSERT_GE(lines.size(), expected.size() + 4);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    const QStringList tail = lines.mid(expected.size());
    // The byte counts are left open; only the wording around them and the successful reading back
    // are fixed.
    EXPECT_TRUE(tail[0].startsWith(QStringLiteral("new docx: "))) << tail[0].toStdString();
    EXPECT_TRUE(tail[0].endsWith(QStringLiteral(" bytes, reads back: true"))) << tail[0].toStdString();
    EXPECT_TRUE(tail[1].startsWith(QStringLiteral("new rtf: "))) << tail[1].toStdString();
    EXPECT_TRUE(tail[1].endsWith(QStringLiteral(" bytes, reads back: true")));
    EXPECT_EQ(tail[2], QStringLiteral("free name: New 2.docx"));
    EXPECT_TRUE(tail[3].startsWith(QStringLiteral("finder setup now: _FXSortFoldersFirst=unset ")));
}

TEST_F(FileManagerSetupTest, TheReportSaysWhatFailed)
{
    // This has to come before the window is opened, since that makes the file manager run. The
    // report ends after its second line.
    EXPECT_EQ(AddressBar::report(), QStringLiteral("trusted: true\nThe file manager is not running\n"));

    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    sim.fileManager().setRefusal(QStringLiteral("-1743 Not authorised"));
    sim.accessibility().setTrusted(false);
    sim.fileManager().setGlobalMenuBar(std::nullopt);
    const QStringList lines = AddressBar::report().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("trusted: false"));
    // The refusal takes the place of the folder, but the window title is still reported on the
    // same line.
    EXPECT_EQ(lines[1],
        QStringLiteral(
            "front window folder: The file manager did not answer: -1743 Not authorised  title: Documents"));
    EXPECT_EQ(lines[2], QStringLiteral("menus end at: unknown"));
    // In the full report the path parts stand at this index; without a folder there are none to
    // list.
    EXPECT_FALSE(lines[4].startsWith(QStringLiteral("parts:")));
}

// The file manager cannot say what its preferences are: the set-up changes nothing and makes no
// backup, so that no "unset" is ever put back over a real value; once it answers, all is as usual.
TEST_F(FileManagerSetupTest, UnreadablePreferencesChangeNothing)
{
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowPathbar"), false);
    const auto before = fm().preferences();
    fm().setPreferencesUnreadable(true);
    FileManagerSetup setup(&fm(), sim.defaults());
    // "unknown" is kept apart from "unset": a failed read is no proof that the key has no value.
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=unknown ShowPathbar=unknown")));

    std::optional<FileManagerSetup::Outcome> outcome;
    setup.apply([&](FileManagerSetup::Outcome o) { outcome = o; });
    // The optional starts empty, so this also proves that the callback ran.
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::notRead);
    EXPECT_FALSE(FileManagerSetup::messageFor(*outcome).isEmpty());
    EXPECT_FALSE(setup.hasBackup());
    EXPECT_EQ(fm().preferences(), before);
    EXPECT_EQ(fm().restarts(), 0);

    fm().setPreferencesUnreadable(false);
    setup.apply([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::done);
    // The backup holds the real false, not the unset marker, because it was made only once reading
    // worked.
    EXPECT_EQ(sim.defaults()
                  .object(FileManagerSetup::backupKey)
                  ->asDict()
                  ->value(QStringLiteral("finder|ShowPathbar")),
        plist::Value(false));
}

// Writes refused: the set-up says so and does not restart the file manager; putting back keeps the
// backup until every value is back.
TEST_F(FileManagerSetupTest, RefusedWritesKeepTheBackup)
{
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowPathbar"), false);
    FileManagerSetup setup(&fm(), sim.defaults());
    std::optional<FileManagerSetup::Outcome> outcome;
    // Reading still works here, so the backup can be made before the first write is refused.
    fm().setPreferencesUnwritable(true);
    setup.apply([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::notChanged);
    EXPECT_FALSE(FileManagerSetup::messageFor(*outcome).isEmpty());
    EXPECT_EQ(fm().restarts(), 0);
    EXPECT_TRUE(setup.hasBackup());

    fm().setPreferencesUnwritable(false);
    // The outcome still holds notChanged from the refused attempt, so seeing done shows that this
    // call reported too.
    setup.apply([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::done);
    EXPECT_EQ(pref("finder", "ShowPathbar"), plist::Value(true));

    // Refused again, now on the way back: losing the backup here would leave the set-up's true
    // with no record of the user's false.
    fm().setPreferencesUnwritable(true);
    setup.putBack([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::notChanged);
    EXPECT_TRUE(setup.hasBackup());
    fm().setPreferencesUnwritable(false);
    setup.putBack([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::done);
    // The retry restores the value from before the first, refused attempt, and only then does the
    // backup go.
    EXPECT_EQ(pref("finder", "ShowPathbar"), plist::Value(false));
    EXPECT_FALSE(setup.hasBackup());
}

/*
 * Tests the Finder set-up and the Finder address bar's report on a simulated desktop. The set-up
 * reads the current preferences, stores them in the shell's defaults, writes its own and restarts
 * the file manager; putting back replays the stored ones and clears them. The tests watch that
 * cycle from outside, through preferences, restart counts, dialog buttons and outcome callbacks,
 * and switch on refusals to see that a failed step loses none of the user's values.
 */
#include "finder_fixture.h"
#include "main/finder/finder_address_bar.h"
#include "main/finder/finder_setup.h"
#include "platform/sim/sim_desktop.h"

#include <QUrl>

namespace {

class FinderSetupTest : public ::testing::Test {
protected:
    void SetUp() override { sim.install(); }
    SimFileManager& fm() { return sim.fileManager(); }
    std::optional<plist::Value> pref(const char* domain, const char* key)
    {
        return fm().preference(QString::fromUtf8(domain), QString::fromUtf8(key));
    }

    // What current() gives; the simulated file manager answers at once.
    static QString now(const FinderSetup& setup)
    {
        // The lambda fills this local by reference, which relies on the callback running inside
        // current(). If it never runs, the returned placeholder matches none of the expected
        // texts.
        QString text = QStringLiteral("<no answer>");
        setup.current([&](const QString& t) { text = t; });
        return text;
    }

    // Declared before the desktop, so the home exists first and is removed last.
    TempHome home;
    SimDesktop sim;
};

} // namespace

TEST_F(FinderSetupTest, SetUpAndPutBackOnAnUntouchedSystem)
{
    FinderSetup setup(&fm(), sim.defaults());
    // A running file manager is needed for the restart counts below to mean something.
    fm().launch();
    EXPECT_FALSE(setup.hasBackup());
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel" }));
    // "unset" means the file manager answered that there is no value; a failed read shows as
    // "unknown" in a later test.
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=unset ShowPathbar=unset")));

    setup.apply();
    const auto backup = sim.defaults().object(FinderSetup::backupKey)->asDict();
    ASSERT_TRUE(backup);
    // All eight preferences are recorded, including those without a value, because put back can
    // only undo what the backup lists.
    EXPECT_EQ(backup->size(), 8);
    for (const plist::Value& v : *backup) {
        EXPECT_EQ(v.asString(), QStringLiteral("__unset__"));
    }
    // Entries name their domain as well as their key, so global preferences and Finder ones share
    // one dictionary.
    EXPECT_TRUE(backup->contains(QStringLiteral("global|AppleShowAllExtensions")));
    EXPECT_EQ(pref("finder", "_FXSortFoldersFirst"), plist::Value(true));
    EXPECT_EQ(pref("finder", "FXPreferredViewStyle"), plist::Value("Nlsv"));
    // Built from the fixture's path with a closing slash, since the expected value is a folder URL
    // and not a plain path.
    const QString homeUrl = QUrl::fromLocalFile(home.path() + QStringLiteral("/")).toString();
    EXPECT_EQ(pref("finder", "NewWindowTargetPath"), plist::Value(homeUrl));
    // Written before the restart and again after it.
    EXPECT_EQ(fm().restarts(), 1);
    // Two syncs for one restart: the values are stored once on each side of it.
    EXPECT_EQ(fm().syncs(), 2);
    // What was stored when the restart came equals what is stored now, so the restarted file
    // manager already had the full set to read.
    EXPECT_EQ(fm().preferencesAtRestart(), fm().preferences());
    // The boolean true appears as 1 in this text.
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=1 ")));
    EXPECT_TRUE(now(setup).contains(QStringLiteral("NewWindowTargetPath=") + homeUrl));
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel", "Put Back My Settings" }));

    setup.putBack();
    // An empty map shows that marked keys were deleted; writing the marker text or a false would
    // leave entries behind.
    EXPECT_TRUE(fm().preferences().isEmpty());
    EXPECT_FALSE(setup.hasBackup());
    // Putting back restarts the file manager once more, on top of the restart from apply.
    EXPECT_EQ(fm().restarts(), 2);
    EXPECT_EQ(setup.dialogButtons(), QStringList({ "Set Up", "Cancel" }));
}

TEST_F(FinderSetupTest, TheFirstSetUpsValuesComeBackExactlyWithTheirKinds)
{
    // The user's own values, of several kinds.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("_FXSortFoldersFirst"), false);
    fm().setPreference(
        QStringLiteral("finder"), QStringLiteral("FXPreferredViewStyle"), QStringLiteral("icnv"));
    // Stored as an integer on purpose: a restore that turned it into a boolean would change its
    // kind.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowStatusBar"), qint64(0));
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("Unrelated"), QStringLiteral("kept"));
    // Taken before the first apply, this is the state that the whole sequence has to return to.
    const auto before = fm().preferences();

    FinderSetup(&fm(), sim.defaults()).apply();
    // The user changes a value in the file manager, then sets up again: the first backup counts.
    fm().setPreference(
        QStringLiteral("finder"), QStringLiteral("FXPreferredViewStyle"), QStringLiteral("clmv"));
    // A backup already exists, so this apply must not replace it. Otherwise the stored view style
    // would change from icnv to Nlsv or clmv, and the user's first choice would be lost.
    FinderSetup(&fm(), sim.defaults()).apply();
    // The shell's own defaults keep the backup through a restart of the shell in between.
    const plist::Dict domain = sim.defaults().dictionary();
    SimDesktop later;
    // Copying the dictionary across imitates a shell that starts anew and finds its saved
    // defaults.
    later.defaults().replaceAll(domain);
    FinderSetup(&fm(), later.defaults()).putBack();

    EXPECT_EQ(fm().preferences(), before);
    // Equality of the maps is backed up by a look at the kinds, the part of a value most easily
    // lost in storage.
    EXPECT_TRUE(pref("finder", "_FXSortFoldersFirst")->isBool());
    EXPECT_TRUE(pref("finder", "ShowStatusBar")->isInteger());
}

TEST_F(FinderSetupTest, MalformedBackupEntriesAreSkipped)
{
    plist::Dict backup;
    // Entries are split at the bar into domain and key. The next three cannot be split into two
    // non-empty halves and have to be passed over without stopping the rest.
    backup.insert(QStringLiteral("finder|ShowPathbar"), false);
    backup.insert(QStringLiteral("noseparator"), true);
    backup.insert(QStringLiteral("|ShowStatusBar"), true);
    backup.insert(QStringLiteral("finder|"), true);
    backup.insert(QStringLiteral("global|AppleShowAllExtensions"), QStringLiteral("__unset__"));
    sim.defaults().set(FinderSetup::backupKey, backup);
    // Given a value first, so that its absence afterwards proves the unset marker was acted upon.
    fm().setPreference(QStringLiteral("global"), QStringLiteral("AppleShowAllExtensions"), true);
    FinderSetup setup(&fm(), sim.defaults());
    setup.putBack();
    // One item remains: ShowPathbar with the backed-up false. The marked key is gone and the
    // malformed entries added nothing.
    QMap<QString, plist::Value> expected;
    expected.insert(QStringLiteral("finder|ShowPathbar"), false);
    EXPECT_EQ(fm().preferences(), expected);
    EXPECT_FALSE(setup.hasBackup());
    // Nothing to put back: nothing happens.
    const int restarts = fm().restarts();
    // With the backup cleared by the first call, the second must not restart the file manager for
    // no reason.
    setup.putBack();
    EXPECT_EQ(fm().restarts(), restarts);
}

TEST_F(FinderSetupTest, TheReportOverAFixtureHome)
{
    const QString docs = home / QStringLiteral("Documents");
    sim.fileManager().openWindow(docs);
    const QString text = FinderAddressBar::report();
    QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
    // Drops the empty item that split produces after the final newline.
    lines.removeLast();
    // Fixed lines, compared in order. The lower-case "downloads" still resolves to the folder
    // Downloads, and a name that matches nothing is reported as not found instead of being left
    // out.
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
    // Guards the indexing of the four tail lines, which follow the twelve fixed ones.
    ASSERT_GE(lines.size(), expected.size() + 4);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    const QStringList tail = lines.mid(expected.size());
    // Document sizes are not pinned down, so a change to the templates does not break the test as
    // long as they read back.
    EXPECT_TRUE(tail[0].startsWith(QStringLiteral("new docx: "))) << tail[0].toStdString();
    EXPECT_TRUE(tail[0].endsWith(QStringLiteral(" bytes, reads back: true"))) << tail[0].toStdString();
    EXPECT_TRUE(tail[1].startsWith(QStringLiteral("new rtf: "))) << tail[1].toStdString();
    EXPECT_TRUE(tail[1].endsWith(QStringLiteral(" bytes, reads back: true")));
    EXPECT_EQ(tail[2], QStringLiteral("free name: New 2.docx"));
    EXPECT_TRUE(tail[3].startsWith(QStringLiteral("finder setup now: _FXSortFoldersFirst=unset ")));
}

TEST_F(FinderSetupTest, TheReportSaysWhatFailed)
{
    // No window has been opened yet, so the file manager is not running and the report stops
    // there.
    EXPECT_EQ(FinderAddressBar::report(), QStringLiteral("trusted: true\nThe file manager is not running\n"));

    sim.fileManager().openWindow(home / QStringLiteral("Documents"));
    // The three failures are arranged together, and each has to show in its own line without
    // hiding the others.
    sim.fileManager().setRefusal(QStringLiteral("-1743 Not authorised"));
    sim.accessibility().setTrusted(false);
    sim.fileManager().setGlobalMenuBar(std::nullopt);
    const QStringList lines = FinderAddressBar::report().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("trusted: false"));
    // The refusal text names Finder, while the line for a file manager that is not running uses
    // the general term. The title is still given.
    EXPECT_EQ(lines[1],
        QStringLiteral("front window folder: Finder did not answer: -1743 Not authorised  title: Documents"));
    EXPECT_EQ(lines[2], QStringLiteral("menus end at: unknown"));
    // The parts are derived from the folder, so without an answer their line is missing from its
    // usual place.
    EXPECT_FALSE(lines[4].startsWith(QStringLiteral("parts:")));
}

// The file manager cannot say what its preferences are: the set-up changes nothing and makes no
// backup, so that no "unset" is ever put back over a real value; once it answers, all is as usual.
TEST_F(FinderSetupTest, UnreadablePreferencesChangeNothing)
{
    // A real value is set first, since only then would a wrongly recorded "unset" do damage.
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowPathbar"), false);
    const auto before = fm().preferences();
    fm().setPreferencesUnreadable(true);
    FinderSetup setup(&fm(), sim.defaults());
    EXPECT_TRUE(now(setup).startsWith(QStringLiteral("_FXSortFoldersFirst=unknown ShowPathbar=unknown")));

    std::optional<FinderSetup::Outcome> outcome;
    setup.apply([&](FinderSetup::Outcome o) { outcome = o; });
    // Nothing is written once reading has failed; the checks below cover backup, preferences and
    // restarts.
    EXPECT_EQ(outcome, FinderSetup::Outcome::notRead);
    EXPECT_FALSE(FinderSetup::messageFor(*outcome).isEmpty());
    EXPECT_FALSE(setup.hasBackup());
    EXPECT_EQ(fm().preferences(), before);
    EXPECT_EQ(fm().restarts(), 0);

    fm().setPreferencesUnreadable(false);
    setup.apply([&](FinderSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FinderSetup::Outcome::done);
    // After the recovery the backup records the user's own false.
    EXPECT_EQ(
        sim.defaults().object(FinderSetup::backupKey)->asDict()->value(QStringLiteral("finder|ShowPathbar")),
        plist::Value(false));
}

// Writes refused: the set-up says so and does not restart the file manager; putting back keeps the
// backup until every value is back.
TEST_F(FinderSetupTest, RefusedWritesKeepTheBackup)
{
    fm().setPreference(QStringLiteral("finder"), QStringLiteral("ShowPathbar"), false);
    FinderSetup setup(&fm(), sim.defaults());
    std::optional<FinderSetup::Outcome> outcome;
    // Only writes fail here, unlike in the previous test, so apply gets as far as making the
    // backup.
    fm().setPreferencesUnwritable(true);
    setup.apply([&](FinderSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FinderSetup::Outcome::notChanged);
    EXPECT_FALSE(FinderSetup::messageFor(*outcome).isEmpty());
    EXPECT_EQ(fm().restarts(), 0);
    // The backup outlives the refused attempt, and the next apply goes on with it.
    EXPECT_TRUE(setup.hasBackup());

    fm().setPreferencesUnwritable(false);
    setup.apply([&](FinderSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FinderSetup::Outcome::done);
    // The set-up's own value, the opposite of the user's, so the later return to false can be told
    // apart.
    EXPECT_EQ(pref("finder", "ShowPathbar"), plist::Value(true));

    fm().setPreferencesUnwritable(true);
    setup.putBack([&](FinderSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FinderSetup::Outcome::notChanged);
    // A refused restore must leave the backup, or the retry below would have nothing to read.
    EXPECT_TRUE(setup.hasBackup());
    fm().setPreferencesUnwritable(false);
    setup.putBack([&](FinderSetup::Outcome o) { outcome = o; });
    EXPECT_EQ(outcome, FinderSetup::Outcome::done);
    // The retry brings back the value that was backed up before any write succeeded.
    EXPECT_EQ(pref("finder", "ShowPathbar"), plist::Value(false));
    EXPECT_FALSE(setup.hasBackup());
}

/*
 * Tests for the update feature: the version rules, the stored choices, the background driver, the
 * power menu entry, the settings row and the self-test. The fixture swaps simulated desktop
 * services in, so a test writes settings, feeds finds to UpdateDriver::shared() or moves the
 * simulated clock, then reads the result through Updates, the row or the call log of the simulated
 * updater. Updates and UpdateDriver are reached without an instance, so their state is shared
 * between tests and TearDown has to stop the watching. The signing key must be set before
 * startWatching(), since that call decides whether an updater is made at all. The last test leaves
 * the fixture aside and runs the built program as a child process.
 */
#include "main/app/start_tools.h"
#include "main/core/settings.h"
#include "main/settings/updates.h"
#include "main/start/power_menu.h"
#include "platform/port/settings_store.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_updates.h"

#include <QAction>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Serves all four case structs, so each needs a field called name. GoogleTest accepts only
// letters, digits and underscores here, and a name may occur once per suite.
const auto byCaseName = [](const auto& info) { return std::string(info.param.name); };
// 32 bytes of base64: a real key's shape.
const QString kRealKey = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");

class UpdatesTest : public ::testing::Test {
protected:
    // The platform holds plain pointers to fixture members, so those pointers are good only for
    // the length of one test.
    void SetUp() override
    {
        sim.install();
        sim.platform().updateFramework = &framework;
        sim.platform().sessionActivity = &activity;
        sim.platform().urlOpener = &sim.urlOpener();
    }
    // Runs before the fixture's members are destroyed, so watching ends while the simulated
    // framework and activity still exist.
    void TearDown() override { Updates::stopWatching(); }
    // Without this call the simulated framework keeps its default key, with which startWatching()
    // makes no updater.
    void realKey() { framework.editInfo().signingKey = kRealKey; }
    void set(const QString& key, const plist::Value& value) { sim.defaults().set(key, value); }

    // Declared first because activity is built from sim.scheduler(). Members are destroyed in
    // reverse order, so the scheduler also outlives activity.
    SimDesktop sim;
    SimUpdateFramework framework;
    SimSessionActivity activity { sim.scheduler() };
};

} // namespace

struct VersionCase {
    const char* name;
    const char* text;
    bool version;
};
class UpdateVersion : public ::testing::TestWithParam<VersionCase> { };
TEST_P(UpdateVersion, FollowsTheRules)
{
    EXPECT_EQ(Updates::isVersion(QString::fromUtf8(GetParam().text)), GetParam().version);
}
// The limits meet here: at most four pieces, five digits a piece and 20 characters in all.
// "12345.12345.12345.12" is 5+1+5+1+5+1+2 = 20 and passes; one more digit makes 21 and fails,
// though its four pieces are each short enough. The ArabicIndic case is the UTF-8 form of U+0667,
// a digit to Unicode, so a check built on QChar::isDigit() would wrongly let it in.
INSTANTIATE_TEST_SUITE_P(Updates, UpdateVersion,
    ::testing::Values(VersionCase { "One", "1", true }, VersionCase { "Four", "1.2.3.4", true },
        VersionCase { "Five", "1.2.3.4.5", false }, VersionCase { "FiveDigits", "12345.0", true },
        VersionCase { "SixDigits", "123456.0", false },
        VersionCase { "Twenty", "12345.12345.12345.12", true },
        VersionCase { "TwentyOne", "12345.12345.12345.123", false }, VersionCase { "Empty", "", false },
        VersionCase { "EmptyPiece", "1..2", false }, VersionCase { "Trailing", "1.0.", false },
        VersionCase { "Sign", "+1.0", false }, VersionCase { "Space", "1.0 ", false },
        VersionCase { "ArabicIndic", "1.\xd9\xa7", false }, VersionCase { "Words", "latest", false }),
    byCaseName);

struct NewerCase {
    const char* name;
    const char* a;
    const char* b;
    bool newer;
};
class UpdateNewer : public ::testing::TestWithParam<NewerCase> { };
TEST_P(UpdateNewer, ComparesNumbers)
{
    EXPECT_EQ(
        Updates::isNewer(QString::fromUtf8(GetParam().a), QString::fromUtf8(GetParam().b)), GetParam().newer);
}
INSTANTIATE_TEST_SUITE_P(Updates, UpdateNewer,
    ::testing::Values(NewerCase { "Patch", "1.0.7", "1.0.6", true },
        NewerCase { "Numbers", "1.0.10", "1.0.9", true }, NewerCase { "Shorter", "1.1", "1.0.6", true },
        NewerCase { "Equal", "1.1", "1.1.0", false }, NewerCase { "EqualLonger", "1.1.0", "1.1", false },
        NewerCase { "Older", "1.0.5", "1.0.6", false }, NewerCase { "LongerNewer", "1.1.0.1", "1.1", true },
        NewerCase { "NotAVersion", "latest", "1.0", false },
        NewerCase { "AgainstNoVersion", "2.0", "x", false }),
    byCaseName);

TEST_F(UpdatesTest, ChecksAreOnUnlessABoolFalseIsStored)
{
    EXPECT_TRUE(Updates::enabled());
    set(Updates::checkKey, QStringLiteral("no"));
    // A stored text is not a bool, so it is ignored and the default, on, still holds.
    EXPECT_TRUE(Updates::enabled());
    set(Updates::checkKey, false);
    EXPECT_FALSE(Updates::enabled());
    // This is the default of an autoKey that was never set, not an effect of the checks being off:
    // the row test below finds the choice still true with checks off.
    EXPECT_FALSE(Updates::installsByItself());
}

// An empty latest or check leaves that setting unset. An empty offered means that available() has
// no value and that no menu item is made.
struct OfferCase {
    const char* name;
    std::optional<plist::Value> latest;
    std::optional<bool> check;
    std::optional<QString> offered;
};
class PowerMenuOffer : public UpdatesTest, public ::testing::WithParamInterface<OfferCase> { };
TEST_P(PowerMenuOffer, PowerMenuOffersOnlyANewerVersionWhileChecking)
{
    const OfferCase& c = GetParam();
    if (c.latest) {
        set(Updates::latestKey, *c.latest);
    }
    if (c.check) {
        set(Updates::checkKey, *c.check);
    }
    EXPECT_EQ(Updates::available(), c.offered);
    QObject parent;
    QAction* item = Updates::menuItem(&parent);
    // Must stay an ASSERT: it ties a non-null item to a filled c.offered, which the branch below
    // dereferences.
    ASSERT_EQ(item != nullptr, c.offered.has_value());
    if (item) {
        EXPECT_EQ(item->text(), QStringLiteral("Malvory %1 is available…").arg(*c.offered));
        item->trigger(); // no updater runs here: the download page opens
        EXPECT_EQ(sim.urlOpener().opened(), QStringList { "https://malvory.org/download?ref=app" });
    }
}
// The cases assume that MALVORY_VERSION lies above 0.0.1 and below 9.0. NotAText stores the number
// 9, which as the text "9" would be a valid, newer version, so the type alone rules it out.
INSTANTIATE_TEST_SUITE_P(Updates, PowerMenuOffer,
    ::testing::Values(OfferCase { "Newer", plist::Value("9.0"), std::nullopt, QString("9.0") },
        OfferCase { "NewerButChecksOff", plist::Value("9.0"), false, std::nullopt },
        OfferCase { "Same", plist::Value(QStringLiteral(MALVORY_VERSION)), std::nullopt, std::nullopt },
        OfferCase { "Older", plist::Value("0.0.1"), std::nullopt, std::nullopt },
        OfferCase { "NotAVersion", plist::Value("9.0 beta"), std::nullopt, std::nullopt },
        OfferCase { "NotAText", plist::Value(9), std::nullopt, std::nullopt },
        OfferCase { "Nothing", std::nullopt, std::nullopt, std::nullopt }),
    byCaseName);

TEST_F(UpdatesTest, PowerMenuCarriesTheOfferOnlyWhileANewerVersionIsKnown)
{
    wireStartTools();
    // Builds a new menu on each call, because the test looks at what make() puts in after the
    // offer has changed. The unique_ptr deletes the menu once the titles are copied.
    const auto titles = [] {
        std::unique_ptr<QMenu> menu(PowerMenu::shared().make());
        QStringList out;
        for (QAction* item : menu->actions()) {
            out << item->text();
        }
        return out;
    };
    EXPECT_FALSE(titles().contains("Malvory 9.0 is available…"));
    UpdateDriver::shared().foundUpdate(QStringLiteral("9.0"));
    const QStringList shown = titles();
    const qsizetype offer = shown.indexOf("Malvory 9.0 is available…");
    // indexOf() gives -1 for a missing title. Without this stop the next line would look at entry
    // 0 and report a misleading mismatch.
    ASSERT_GE(offer, 0);
    EXPECT_EQ(shown.value(offer + 1), "Malvory Settings…");
    UpdateDriver::shared().foundNoUpdate();
    EXPECT_FALSE(titles().contains("Malvory 9.0 is available…"));
}

TEST_F(UpdatesTest, PlaceholderKeyStartsNoUpdater)
{
    Updates::startWatching();
    EXPECT_EQ(framework.made(), 0);
    EXPECT_FALSE(Updates::active());
    // With no updater to show a window, the call falls back to opening the download page.
    Updates::showWindow();
    EXPECT_EQ(sim.urlOpener().opened(), QStringList { "https://malvory.org/download?ref=app" });
}

TEST_F(UpdatesTest, RealKeyStartsOneUpdaterWithTheChoices)
{
    realKey();
    set(Updates::autoKey, true);
    framework.editInfo().signingKey = kRealKey;
    Updates::startWatching();
    // The second call must find the running updater and make no other, which the count of one
    // below proves.
    Updates::startWatching();
    ASSERT_EQ(framework.made(), 1);
    SimUpdater* updater = framework.updater();
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(Updates::active());
    EXPECT_EQ(updater->userAgent(), "Malvory");
    // The whole log is compared, so the order counts: the download choice reaches the updater
    // before it starts.
    EXPECT_EQ(updater->calls(), (QStringList { "downloads=1", "start" }));
    EXPECT_TRUE(updater->automaticChecks());
    EXPECT_FALSE(updater->sendsSystemProfile());

    // Turning checks off turns automatic checks and downloads off; on again asks for a check.
    Updates::setEnabled(false);
    EXPECT_FALSE(updater->automaticChecks());
    EXPECT_FALSE(updater->automaticDownloads());
    Updates::setEnabled(true);
    // autoKey stayed true while checks were off, so downloads come back without the user choosing
    // them again.
    EXPECT_TRUE(updater->automaticDownloads());
    EXPECT_EQ(updater->calls().last(), "checkInBackground");
    // Plays a check in progress. Enabling again must not ask for another, so the count stays at
    // one.
    updater->setChecking(true);
    Updates::setEnabled(true);
    EXPECT_EQ(updater->calls().count("checkInBackground"), 1);
    Updates::showWindow();
    EXPECT_EQ(updater->calls().last(), "checkByUser");
    EXPECT_TRUE(sim.urlOpener().opened().isEmpty());
}

TEST_F(UpdatesTest, FoundVersionsAreKeptOnlyWhenTheyAreVersions)
{
    UpdateDriver& driver = UpdateDriver::shared();
    driver.foundUpdate(QStringLiteral("9.1"));
    EXPECT_EQ(Updates::available(), QString("9.1"));
    driver.foundUpdate(QStringLiteral("9.2 https://example.com"));
    // 9.1 was stored a moment ago, so an empty value shows that an unusable version clears the
    // earlier find instead of leaving it in place.
    EXPECT_FALSE(sim.defaults().object(Updates::latestKey));
    // Stores a version again, so that foundNoUpdate() has something to remove.
    driver.foundUpdate(QStringLiteral("9.3"));
    driver.foundNoUpdate();
    EXPECT_FALSE(sim.defaults().object(Updates::latestKey));
}

TEST_F(UpdatesTest, WaitingUpdateInstallsOnlyAfterMoreThanTwoMinutesIdle)
{
    realKey();
    set(Updates::autoKey, true);
    Updates::startWatching();
    int installs = 0;
    // True means that the driver has kept the callback and will run it itself later.
    EXPECT_TRUE(UpdateDriver::shared().willInstallOnQuit([&installs] { ++installs; }));
    sim.scheduler().advance(120); // the timer at 60 s and 120 s: exactly 120 s idle is not enough
    EXPECT_EQ(installs, 0);
    sim.scheduler().advance(59);
    activity.input(); // the user touches a key at 179 s
    sim.scheduler().advance(61); // the timer at 180 s and 240 s
    // Input at 179 s restarted the idle count, so the timer saw 1 s at 180 s and 61 s at 240 s,
    // both under the limit.
    EXPECT_EQ(installs, 0);
    sim.scheduler().advance(60); // 300 s: 121 s idle
    EXPECT_EQ(installs, 1);
    // Ten more idle minutes pass the limit many times over; the callback must still have run just
    // once.
    sim.scheduler().advance(600);
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdatesTest, WaitingUpdateInstallsAtOnceWhenTheUserGoesAway)
{
    realKey();
    set(Updates::autoKey, true);
    Updates::startWatching();
    int installs = 0;
    UpdateDriver::shared().willInstallOnQuit([&installs] { ++installs; });
    activity.goAway();
    // The clock is not advanced in this test, so it is going away, not the two-minute rule, that
    // brings the install.
    sim.scheduler().runPending();
    EXPECT_EQ(installs, 1);
    activity.goAway();
    sim.scheduler().runPending();
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdatesTest, WithoutAutomaticInstallNothingIsKept)
{
    realKey();
    Updates::startWatching();
    int installs = 0;
    // The choice is read at the moment the update is handed over. False means the callback was not
    // kept, so switching automatic install on afterwards cannot bring it back.
    EXPECT_FALSE(UpdateDriver::shared().willInstallOnQuit([&installs] { ++installs; }));
    Updates::setInstallsByItself(true);
    activity.goAway();
    // 400 s is well past the two-minute limit, so a callback that had been kept would have run by
    // now.
    sim.scheduler().advance(400);
    EXPECT_EQ(installs, 0);
}

TEST_F(UpdatesTest, TurningChecksOffHoldsAWaitingUpdate)
{
    realKey();
    set(Updates::autoKey, true);
    Updates::startWatching();
    int installs = 0;
    UpdateDriver::shared().willInstallOnQuit([&installs] { ++installs; });
    // Holds the update without dropping it: neither going away nor 400 idle seconds installs it,
    // yet the same callback runs once checks are on and the user goes away again.
    Updates::setEnabled(false);
    activity.goAway();
    sim.scheduler().advance(400);
    EXPECT_EQ(installs, 0);
    Updates::setEnabled(true);
    activity.goAway();
    sim.scheduler().runPending();
    EXPECT_EQ(installs, 1);
}

TEST_F(UpdatesTest, RowShowsTheChoicesAndTheOffer)
{
    UpdateRow row;
    // The view is declared after the row and so is deleted before it. Asking again must return
    // this same widget, not build a second one.
    std::unique_ptr<QWidget> view(row.view());
    EXPECT_EQ(row.view(), view.get());
    EXPECT_EQ(row.label()->text(), QStringLiteral("This is Malvory %1.").arg(MALVORY_VERSION));
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for every
    // widget here, as the view is never shown.
    EXPECT_TRUE(row.get()->isHidden()); // no updater runs: nothing to check with
    EXPECT_TRUE(row.box()->isChecked());
    EXPECT_FALSE(row.autoBox()->isChecked());

    set(Updates::autoKey, true);
    set(Updates::latestKey, QStringLiteral("9.0"));
    // The settings were written behind the row's back, so it has to be told to read them again.
    row.refresh();
    EXPECT_EQ(
        row.label()->text(), QStringLiteral("Malvory 9.0 is available. You have %1.").arg(MALVORY_VERSION));
    EXPECT_EQ(row.get()->text(), QStringLiteral("Install…"));
    EXPECT_FALSE(row.get()->isHidden());
    EXPECT_TRUE(row.autoBox()->isChecked());

    // Checks off: the second box is unticked and disabled, the stored choice stays.
    row.box()->setChecked(false);
    row.toggle();
    row.refresh();
    EXPECT_FALSE(row.autoBox()->isChecked());
    EXPECT_FALSE(row.autoBox()->isEnabled());
    EXPECT_TRUE(Updates::installsByItself());
    // latestKey still holds 9.0, but with checks off it is no longer offered, so the label falls
    // back to the plain text.
    EXPECT_EQ(row.label()->text(), QStringLiteral("This is Malvory %1.").arg(MALVORY_VERSION));

    row.box()->setChecked(true);
    row.toggle();
    row.refresh();
    row.autoBox()->setChecked(false);
    row.toggleAuto();
    EXPECT_FALSE(Updates::installsByItself());
    EXPECT_FALSE(row.autoBox()->isChecked());
    EXPECT_TRUE(row.autoBox()->isEnabled());
    // Checks are on again, so 9.0 is back on offer; with no updater running, the click opens the
    // download page.
    row.get()->click();
    EXPECT_EQ(sim.urlOpener().opened(), QStringList { "https://malvory.org/download?ref=app" });

    // With an updater running and nothing newer, the button checks.
    realKey();
    Updates::startWatching();
    // Takes the offer away, since a known newer version would keep the button at "Install…".
    sim.defaults().remove(Updates::latestKey);
    row.refresh();
    EXPECT_EQ(row.get()->text(), QStringLiteral("Check now"));
    EXPECT_FALSE(row.get()->isHidden());
    row.get()->click();
    EXPECT_EQ(framework.updater()->calls().last(), "checkByUser");
}

// agree says whether both views give the same verdict on the key, not whether the key is real: a
// placeholder and an empty key agree too.
struct KeyCase {
    const char* name;
    QString key;
    bool agree;
};
class UpdateKey : public UpdatesTest, public ::testing::WithParamInterface<KeyCase> { };
TEST_P(UpdateKey, SelfTestCaseEighteenComparesTheTwoViewsOfTheKey)
{
    framework.editInfo().signingKey = GetParam().key;
    bool passed = false;
    const QStringList lines = Updates::selfTestLines(&passed);
    // One header and 18 cases, so case n stands at lines[n] and case 18 is the last.
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[18].startsWith("ok  "), GetParam().agree) << lines[18].toStdString();
    EXPECT_EQ(passed, GetParam().agree);
}
// 32 bytes take 44 base64 characters, the last being "=". Length alone does not settle it: 44
// exclamation marks are not base64, and 44 characters without padding decode to 11 × 3 = 33 bytes.
INSTANTIATE_TEST_SUITE_P(Updates, UpdateKey,
    ::testing::Values(KeyCase { "Real", kRealKey, true }, KeyCase { "Placeholder", "PLACEHOLDER-key", true },
        KeyCase { "LooksRealButIsNot", QString(44, u'!'), false },
        KeyCase { "FortyFourCharactersOfOtherLength",
            QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURoA"), false },
        KeyCase { "Empty", QString(), true }),
    byCaseName);

TEST_F(UpdatesTest, SelfTestFailsOnAForeignFeedAndAMissingSwitch)
{
    framework.editInfo().feed = QStringLiteral("http://example.com:80/appcast.json");
    // Empties the optional, which stands for a switch that is absent, not one set to false.
    framework.editInfo().verifiesBeforeUnpacking.reset();
    // Starts as true so that the test fails if selfTestLines() does not write its verdict.
    bool passed = true;
    const QStringList lines = Updates::selfTestLines(&passed);
    EXPECT_FALSE(passed);
    EXPECT_EQ(lines[13], "FAIL updates come from http://example.com:80/appcast.json");
    EXPECT_EQ(lines[16], "FAIL updates are checked against our key before they are unpacked");
    // One failing case must not stop or spoil the others.
    EXPECT_TRUE(lines[1].startsWith("ok   1.0.7"));
}

// A plain TEST, because the simulated services of the fixture live in this process and cannot
// reach the child.
TEST(UpdateCheckFlag, PrintsTheHeaderAndEighteenPassingLines)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Has to be in the environment before start(), as the child gets its copy then.
    env.insert(QStringLiteral("MALVORY_PLATFORM"), QStringLiteral("sim"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(MALVORY_BINARY), { QStringLiteral("--update-check-test") });
    // Waits up to 60 s. It also returns false if the program could not be started, which ends the
    // test before any output is read.
    ASSERT_TRUE(program.waitForFinished(60000));
    const QStringList lines
        = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 19) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0],
        QStringLiteral("    updater: off (placeholder key, as in every local build) · Malvory Updater %1")
            .arg(MALVORY_VERSION));
    EXPECT_EQ(lines[1], "ok   1.0.7 is newer than 1.0.6");
    EXPECT_EQ(lines[12], "ok   non-ASCII digits are not a version");
    // mid(1) skips the header, which is indented and carries no "ok".
    for (const QString& line : lines.mid(1)) {
        EXPECT_TRUE(line.startsWith("ok   ")) << line.toStdString();
    }
    EXPECT_EQ(program.exitCode(), 0);
}

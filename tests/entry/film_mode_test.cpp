/*
 * Two tables of cases check the pure decisions, whether film mode is on and which action a
 * switcher object stands for. The last two tests install a simulated desktop, run the
 * application's preparation with film mode on and off, and read back the activation policy and the
 * observed notification names. That policy and the switcher watcher outlive a test, so the tests
 * that change them set them again before they end.
 */
#include "main/app/app_delegate.h"
#include "main/app/entry.h"
#include "main/settings/film_mode.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

namespace {
// Names each case of a table after its name field.
const auto byName = [](const auto& info) { return std::string(info.param.name); };
} // namespace

struct FilmingCase {
    const char* name;
    QStringList arguments;
    // No value stands for a program without a bundle identifier, which still films when the flag
    // is given.
    std::optional<QString> bundleIdentifier;
    bool filming;
};

class Filming : public ::testing::TestWithParam<FilmingCase> { };

TEST_P(Filming, IsOnOnlyWithTheFlagOutsideTheRelease)
{
    const FilmingCase& c = GetParam();
    // The release identifier is the same for all cases, so "FlagInADevelopmentBuild" and
    // "FlagInTheRelease" differ only in their own identifier, and that alone turns true into
    // false.
    EXPECT_EQ(filmingFor(c.arguments, c.bundleIdentifier, QStringLiteral("org.malvory.Malvory")), c.filming);
}

INSTANTIATE_TEST_SUITE_P(FilmMode, Filming,
    ::testing::Values(
        FilmingCase { "FlagInADevelopmentBuild", { "malvory", "--filming" }, "local.malvory", true },
        FilmingCase { "FlagWithoutIdentifier", { "malvory", "--filming" }, std::nullopt, true },
        FilmingCase { "FlagInTheRelease", { "malvory", "--filming" }, "org.malvory.Malvory", false },
        FilmingCase { "NoFlag", { "malvory", "--filming-check" }, "local.malvory", false },
        FilmingCase {
            "FlagAmongOthers", { "malvory", "-x", "--filming", "--filming-check" }, "local.malvory", true },
        FilmingCase { "FlagWithAValueIsNotTheFlag", { "malvory", "--filming=1" }, "local.malvory", false }),
    byName);

struct SwitcherCase {
    const char* name;
    // A post without an object and one with an empty string are separate inputs; neither gives an
    // action.
    std::optional<QString> object;
    std::optional<FilmSwitcherAction> action;
};

class FilmSwitcher : public ::testing::TestWithParam<SwitcherCase> { };

TEST_P(FilmSwitcher, ObjectDecidesTheAction)
{
    EXPECT_EQ(filmSwitcherAction(GetParam().object), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(FilmMode, FilmSwitcher,
    ::testing::Values(SwitcherCase { "Next", "next", FilmSwitcherAction::Next },
        SwitcherCase { "Back", "back", FilmSwitcherAction::Back },
        SwitcherCase { "Commit", "commit", FilmSwitcherAction::Commit },
        SwitcherCase { "Cancel", "cancel", FilmSwitcherAction::Cancel },
        SwitcherCase { "OtherCase", "Next", std::nullopt }, SwitcherCase { "Empty", "", std::nullopt },
        SwitcherCase { "NoObject", std::nullopt, std::nullopt }),
    byName);

TEST(FilmMode, FilmingAppObservesTheSwitcherAndIsARegularApp)
{
    SimDesktop sim;
    // Installed before the preparation, so that the observers register with the simulated
    // notifications read below.
    sim.install();
    Entry::prepareApplication(true);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::Regular);
    QStringList names = sim.distributedNotifications().observedNames();
    // Sorted because the order of registration does not matter; the expected names are in
    // alphabetical order.
    names.sort();
    EXPECT_EQ(names,
        QStringList({ "malvory.film.keys", "malvory.film.move", "malvory.film.preview", "malvory.film.raise",
            "malvory.film.snap", "malvory.film.start", "malvory.film.switcher" }));
    QList<FilmSwitcherAction> done;
    filmSwitcherWatcher = [&done](FilmSwitcherAction action) { done << action; };
    // Whatever an outside program posts is handled without harm; only the commands act, in order.
    for (const auto& object : { std::optional<QString>("next"), std::optional<QString>("%@%n%s"),
             std::optional<QString>(), std::optional<QString>("back"), std::optional<QString>("commit") }) {
        sim.distributedNotifications().post(QStringLiteral("malvory.film.switcher"), object);
    }
    // Work the posts left with the scheduler runs before the result is compared: five posts, of
    // which "%@%n%s" and the missing object add nothing, leave three actions.
    sim.scheduler().runPending();
    // The watcher holds a reference to the local list, so it must be gone before the list is.
    filmSwitcherWatcher = nullptr;
    EXPECT_EQ(done,
        (QList<FilmSwitcherAction> {
            FilmSwitcherAction::Next, FilmSwitcherAction::Back, FilmSwitcherAction::Commit }));
    setActivationPolicy(ActivationPolicy::Regular);
}

TEST(FilmMode, OrdinaryAppObservesNothingAndIsAnAccessory)
{
    SimDesktop sim;
    sim.install();
    Entry::prepareApplication(false);
    EXPECT_EQ(activationPolicy(), ActivationPolicy::Accessory);
    EXPECT_TRUE(sim.distributedNotifications().observedNames().isEmpty());
    // The preparation left the policy at Accessory, which a later test in this process would
    // otherwise start with.
    setActivationPolicy(ActivationPolicy::Regular);
}

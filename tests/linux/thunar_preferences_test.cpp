#include "main/filemanager/file_manager_setup.h"
#include "platform/linux/thunar_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "steered_bus.h"
#include "ui_watchdog.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// xfconfd on a private session bus, as far as the set-up asks it: the "thunar" channel's properties
// in memory, an unknown property answered with xfconfd's own error.
class FakeXfconf {
public:
    SteeredService::Reply answer(const QDBusMessage& m)
    {
        std::lock_guard lock(m_lock);
        const QList<QVariant> args = m.arguments();
        const QString key = args.value(0).toString() + u'|' + args.value(1).toString();
        if (m.member() == u"GetProperty"_s) {
            if (!m_values.contains(key)) {
                return { {}, u"org.xfce.Xfconf.Error.PropertyNotFound"_s };
            }
            return { { QVariant::fromValue(QDBusVariant(m_values.value(key))) } };
        }
        if (m.member() == u"SetProperty"_s) {
            m_values.insert(key, args.value(2).value<QDBusVariant>().variant());
            return {};
        }
        if (m.member() == u"ResetProperty"_s) {
            if (m_values.remove(key) == 0) {
                return { {}, u"org.xfce.Xfconf.Error.PropertyNotFound"_s };
            }
            return {};
        }
        return { {}, u"org.freedesktop.DBus.Error.UnknownMethod"_s };
    }
    QMap<QString, QVariant> values() const
    {
        std::lock_guard lock(m_lock);
        return m_values;
    }
    void set(const QString& property, const QVariant& value)
    {
        std::lock_guard lock(m_lock);
        m_values.insert(u"thunar|"_s + property, value);
    }

private:
    mutable std::mutex m_lock;
    QMap<QString, QVariant> m_values;
};

class ThunarPreferencesTest : public TwoBusTest {
protected:
    void SetUp() override
    {
        TwoBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        sim.install();
        xfconfd.set(u"/misc-folders-first"_s, false);
        xfconfd.set(u"/default-view"_s, u"ThunarIconView"_s);
        xfconf = serve(sessionAddress, u"org.xfce.Xfconf"_s, u"/org/xfce/Xfconf"_s,
            [this](const QDBusMessage& m) { return xfconfd.answer(m); });
        thunar = std::make_unique<ThunarFileManager>(FileManagerWindows {}, session(u"shell-session"_s));
        setup = std::make_unique<FileManagerSetup>(thunar.get(), sim.defaults());
    }
    void TearDown() override
    {
        setup.reset();
        thunar.reset();
        TwoBusTest::TearDown();
    }

    // Runs one step of the set-up; its outcome once it has one (within 20 s).
    std::optional<FileManagerSetup::Outcome> run(void (FileManagerSetup::*step)(FileManagerSetup::Finished))
    {
        std::optional<FileManagerSetup::Outcome> outcome;
        (setup.get()->*step)([&](FileManagerSetup::Outcome o) { outcome = o; });
        waitFor([&] { return outcome.has_value(); });
        return outcome;
    }

    SimDesktop sim;
    FakeXfconf xfconfd;
    SteeredService* xfconf = nullptr;
    std::unique_ptr<ThunarFileManager> thunar;
    std::unique_ptr<FileManagerSetup> setup;
};

class UnansweredXfconf : public ThunarPreferencesTest, public ::testing::WithParamInterface<Answering> { };

} // namespace

// xfconfd answers never, late or with garbage: the shell stays responsive, the set-up says it could
// not read the settings, and nothing is written or backed up; once xfconfd answers, it works.
TEST_P(UnansweredXfconf, TheSetUpWaitsForNothingAndWritesNothing)
{
    UiWatchdog dog;
    const auto before = xfconfd.values();
    xfconf->setAnswering(GetParam());
    std::optional<FileManagerSetup::Outcome> outcome;
    setup->apply([&](FileManagerSetup::Outcome o) { outcome = o; });
    EXPECT_TRUE(setup->busy());
    if (GetParam() == Answering::late) {
        ASSERT_TRUE(waitFor([&] { return xfconf->held() == 6; }));
        EXPECT_FALSE(outcome);
        // A second press of the button while the first is under way asks nothing more.
        std::optional<FileManagerSetup::Outcome> second;
        setup->apply([&](FileManagerSetup::Outcome o) { second = o; });
        EXPECT_EQ(second, FileManagerSetup::Outcome::busy);
        xfconf->setAnswering(Answering::now);
        xfconf->letGo();
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome, FileManagerSetup::Outcome::done);
        EXPECT_EQ(xfconfd.values().value(u"thunar|/default-view"_s), u"ThunarDetailsView"_s);
        return;
    }
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, FileManagerSetup::Outcome::notRead);
    EXPECT_EQ(xfconfd.values(), before);
    EXPECT_FALSE(setup->hasBackup());
    EXPECT_FALSE(setup->busy());
    for (const QString& call : xfconf->calls()) {
        EXPECT_TRUE(call.startsWith(u"GetProperty("_s)) << call.toStdString();
    }
    QString now;
    setup->current([&](const QString& text) { now = text; });
    ASSERT_TRUE(waitFor([&] { return !now.isEmpty(); }));
    EXPECT_TRUE(now.startsWith(u"/misc-folders-first=unknown "_s)) << now.toStdString();

    // xfconfd answers again: the usual set-up, with the user's real values in the backup.
    xfconf->setAnswering(Answering::now);
    EXPECT_EQ(run(&FileManagerSetup::apply), FileManagerSetup::Outcome::done);
    EXPECT_EQ(xfconfd.values().value(u"thunar|/misc-folders-first"_s), true);
    const auto backup = sim.defaults().object(FileManagerSetup::backupKey)->asDict();
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->value(u"thunar|/misc-folders-first"_s), plist::Value(false));
    EXPECT_EQ(backup->value(u"thunar|/default-view"_s), plist::Value(u"ThunarIconView"_s));
    EXPECT_EQ(backup->value(u"thunar|/last-statusbar-visible"_s), plist::Value(FileManagerSetup::unsetMark));
}

INSTANTIATE_TEST_SUITE_P(Xfconf, UnansweredXfconf,
    ::testing::Values(Answering::never, Answering::late, Answering::garbage), [](const auto& info) {
        return std::string(info.param == Answering::never ? "Never"
                : info.param == Answering::late           ? "Late"
                                                          : "Garbage");
    });

// Putting back while xfconfd does not answer: the set-up says so and keeps the backup; the next try
// puts every value back exactly, unset ones removed.
TEST_F(ThunarPreferencesTest, PuttingBackKeepsTheBackupUntilItIsDone)
{
    UiWatchdog dog;
    const auto before = xfconfd.values();
    ASSERT_EQ(run(&FileManagerSetup::apply), FileManagerSetup::Outcome::done);
    ASSERT_NE(xfconfd.values(), before);

    xfconf->setAnswering(Answering::never);
    EXPECT_EQ(run(&FileManagerSetup::putBack), FileManagerSetup::Outcome::notChanged);
    EXPECT_TRUE(setup->hasBackup());

    xfconf->setAnswering(Answering::now);
    EXPECT_EQ(run(&FileManagerSetup::putBack), FileManagerSetup::Outcome::done);
    EXPECT_EQ(xfconfd.values(), before);
    EXPECT_FALSE(setup->hasBackup());
}

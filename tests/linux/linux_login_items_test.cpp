/*
 * Checks LinuxLoginItems against a real autostart folder, and Settings' open-at-login choice on
 * top of it. The fixture points XDG_CONFIG_HOME at a temporary folder, a test registers,
 * unregisters or writes the entry by hand, and the result is judged both by status() and by the
 * file on disk. The quoting of the Exec line is tested apart, as a plain function from a path to
 * text.
 */
#include "linux_fixture.h"
#include "main/core/settings.h"
#include "platform/linux/linux_login_items.h"
#include "platform/port/platform.h"
#include "platform/sim/sim_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A missing file and an empty one both give an empty array, so a missing entry shows up as a
// failed comparison.
QByteArray readItemFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LinuxLoginItemsTest : public ConfigHomeTest {
protected:
    QString entry() const { return configHome() + u"/autostart/malvory.desktop"_s; }
    // Built before SetUp changes XDG_CONFIG_HOME, so the folder has to be looked up when a method
    // is called, not in the constructor.
    LinuxLoginItems items { u"/opt/malvory/bin/malvory"_s };
};

struct QuoteCase {
    QString path;
    QString exec;
};

} // namespace

TEST(LinuxLoginItemsQuoting, ExecArgumentsFollowTheDesktopEntryRules)
{
    // The expected texts are raw strings, so their backslashes count as written: $ gains two, one
    // for the quoting and one to escape that backslash in the file. By the same two steps a single
    // backslash becomes four.
    const QList<QuoteCase> cases = {
        { u"/usr/bin/malvory"_s, uR"("/usr/bin/malvory")"_s },
        { u"/home/ann/My Apps/malvory"_s, uR"("/home/ann/My Apps/malvory")"_s },
        { u"/tmp/$HOME/`id`/malvory"_s, uR"("/tmp/\\$HOME/\\`id\\`/malvory")"_s },
        { u"/tmp/a\"b/malvory"_s, uR"("/tmp/a\\"b/malvory")"_s },
        { u"/tmp/back\\slash/malvory"_s, uR"("/tmp/back\\\\slash/malvory")"_s },
        { u"/tmp/100%/malvory"_s, uR"("/tmp/100%%/malvory")"_s },
        { u"/tmp/line\nbreak"_s, uR"("/tmp/line\nbreak")"_s },
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(LinuxLoginItems::quoteExecArgument(c.path), c.exec) << qPrintable(c.path);
    }
}

TEST_F(LinuxLoginItemsTest, RegisteringWritesAnAutostartEntry)
{
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
    QString error;
    ASSERT_TRUE(items.registerMainApp(&error)) << qPrintable(error);
    EXPECT_EQ(items.status(), LoginItems::Status::Enabled);
    EXPECT_EQ(QString::fromUtf8(readItemFile(entry())),
        u"[Desktop Entry]\nType=Application\nName=Malvory\nExec=\"/opt/malvory/bin/malvory\"\nTerminal=false\n"_s);
}

TEST_F(LinuxLoginItemsTest, UnregisteringRemovesTheEntry)
{
    QString error;
    ASSERT_TRUE(items.registerMainApp(&error));
    ASSERT_TRUE(items.unregisterMainApp(&error)) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
    EXPECT_TRUE(items.unregisterMainApp(&error)) << "nothing to remove is no failure";
}

TEST_F(LinuxLoginItemsTest, AHiddenEntryIsNotEnabled)
{
    // Nothing is registered yet, so the autostart folder has to be made first. The entry is valid
    // but for Hidden, written with spaces around the equals sign; registering must then replace
    // it.
    QDir().mkpath(QFileInfo(entry()).absolutePath());
    QFile f(entry());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=malvory\nHidden = true\n");
    f.close();
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
    QString error;
    ASSERT_TRUE(items.registerMainApp(&error));
    EXPECT_EQ(items.status(), LoginItems::Status::Enabled);
}

TEST_F(LinuxLoginItemsTest, AFailedChangeSaysWhy)
{
    QDir().mkpath(configHome());
    // A plain file where the folder belongs makes registering fail even for root, whom permissions
    // would not stop.
    QFile blocker(configHome() + u"/autostart"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(items.registerMainApp(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
}

TEST_F(LinuxLoginItemsTest, FirstStartTurnsOpenAtLoginOnAndTheNextLeavesItAlone)
{
    SimSettingsStore defaults;
    RecordingLog log;
    Platform p;
    p.defaults = &defaults;
    p.loginItems = &items;
    p.log = &log;
    // The platform is global and p is a local, so the earlier one must be put back before the test
    // returns. The checks in between are EXPECT_, as a failing ASSERT_ would return early and
    // leave a dangling pointer.
    Platform* previous = hasPlatform() ? &platform() : nullptr;
    setPlatform(&p);

    Settings::openAtLoginFirstRun();
    EXPECT_TRUE(QFileInfo::exists(entry()));
    EXPECT_TRUE(Settings::openAtLogin());
    // Turning it off is the user's choice; the second first-run call sees the same defaults and
    // must not register again.
    Settings::setOpenAtLogin(false);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    Settings::openAtLoginFirstRun(); // the next start
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(Settings::openAtLogin());
    EXPECT_TRUE(log.lines.isEmpty());

    setPlatform(previous);
}

/*
 * Exercises LinuxSettingsStore on real files below a temporary XDG_CONFIG_HOME, with a simulated
 * scheduler in place of real time. A change is seen by reads at once and reaches the disk on
 * flush(), after writeDelay, or when the store is destroyed; a failed write is tried again after
 * retryDelay. The tests look at the file itself or open another store on the same path, which
 * stands for the next start. A file that cannot be used is moved to a dated name beside it and the
 * store starts empty. The scheduler and log belong to the fixture, so they outlive the stores made
 * in a test body.
 */
#include "linux_fixture.h"
#include "main/core/settings.h"
#include "platform/linux/linux_settings_store.h"
#include "platform/port/platform.h"
#include "platform/sim/sim_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <clocale>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty array for a missing file as well as an empty one; where the difference matters
// the tests check that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes missing folders on the way. A failed ASSERT_ here returns from this helper only: the test
// is marked failed but its body goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The mask drops the file type and keeps the permission bits, so a regular file's 0100600 becomes
// 0600. The -1 for a failed stat equals no mode, so a missing file fails the comparison.
int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return int(st.st_mode & 07777);
}

// Files in the folder of path whose name begins with prefix.
QStringList filesLike(const QString& path, const QString& prefix)
{
    // Temporary files begin with a dot. Without QDir::Hidden they would not be listed, and the
    // checks that none is left would pass whatever lay there.
    return QDir(QFileInfo(path).absolutePath()).entryList({ prefix + u"*"_s }, QDir::Files | QDir::Hidden);
}

class LinuxSettingsStoreTest : public ConfigHomeTest {
protected:
    void SetUp() override
    {
        ConfigHomeTest::SetUp();
        // This fixed time gives the suffix 20240305-140709, which lets the tests name a set-aside
        // file exactly.
        scheduler.setDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    }

    // Worked out from the environment at the time of the call, so it points into the temporary
    // folder only after the base SetUp has run.
    QString path() const { return LinuxSettingsStore::pathFor(u"local.malvory"_s); }

    SimScheduler scheduler;
    RecordingLog log;
};

} // namespace

TEST_F(LinuxSettingsStoreTest, FileLiesInTheConfigurationFolder)
{
    EXPECT_EQ(path(), configHome() + u"/malvory/local.malvory.plist"_s);
    // TearDown restores the variable, so it may be changed freely here. Only path names are
    // compared; no store is opened on the real home folder.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(path(), QDir::homePath() + u"/.config/malvory/local.malvory.plist"_s)
        << "a relative XDG_CONFIG_HOME is ignored";
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path(), QDir::homePath() + u"/.config/malvory/local.malvory.plist"_s);
}

TEST_F(LinuxSettingsStoreTest, FreshDomainIsEmptyAndWritesNothingUntilChanged)
{
    {
        // With no change made, neither the flush, the passing time nor the destructor at the
        // closing brace may create the file. A flush with nothing to do still counts as a success.
        LinuxSettingsStore d(path(), scheduler, &log);
        EXPECT_TRUE(d.dictionary().isEmpty());
        EXPECT_TRUE(d.flush());
        scheduler.advance(10);
    }
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(LinuxSettingsStoreTest, ChangesAreWrittenTogetherAMomentLater)
{
    LinuxSettingsStore d(path(), scheduler, &log);
    d.set(u"barTop"_s, true);
    d.set(u"barHeight"_s, 40.0);
    d.set(u"weatherCity"_s, u"Oslo"_s);
    EXPECT_EQ(d.object(u"barHeight"_s), plist::Value(40.0)) << "reads see the change at once";
    EXPECT_FALSE(QFileInfo::exists(path()));
    // The three changes above share one delayed write, so the file must now hold the whole
    // dictionary and not just the first key.
    scheduler.advance(LinuxSettingsStore::writeDelay);
    ASSERT_TRUE(QFileInfo::exists(path()));
    auto onDisk = plist::readXml(readFile(path()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, plist::Value(d.dictionary()));
    EXPECT_EQ(filesLike(path(), u".local.malvory"_s), QStringList()) << "no temporary file is left";
}

TEST_F(LinuxSettingsStoreTest, AHeldMouseButtonDoesNotHoldTheWrite)
{
    LinuxSettingsStore d(path(), scheduler, &log);
    // Stands for a mouse button held down during a drag. The delayed write must come due in that
    // state too, or a long drag would keep changes off the disk.
    scheduler.beginTracking();
    d.set(u"appOrder"_s, QStringList { u"a"_s });
    scheduler.advance(LinuxSettingsStore::writeDelay);
    EXPECT_TRUE(QFileInfo::exists(path()));
    scheduler.endTracking();
}

TEST_F(LinuxSettingsStoreTest, FileAndFolderArePrivate)
{
    LinuxSettingsStore d(path(), scheduler, &log);
    d.set(u"k"_s, qint64(1));
    // The fixture creates neither the configuration folder nor the one below it, so the store
    // makes both, and both must come out closed to other users.
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(modeOf(path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), 0700);
    EXPECT_EQ(modeOf(configHome()), 0700);
}

// Starts from a valid file that others may read, mode 0644. Saving a changed value must bring it
// to 0600 and not carry the old mode over.
TEST_F(LinuxSettingsStoreTest, WritingKeepsTheModeWhenTheFileWasOpen)
{
    writeFile(path(), plist::writeXml(plist::Dict { { u"k"_s, qint64(1) } }));
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    LinuxSettingsStore d(path(), scheduler, &log);
    d.set(u"k"_s, qint64(2));
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(modeOf(path()), 0600);
}

TEST_F(LinuxSettingsStoreTest, EveryValueReadsBackAtTheNextStart)
{
    // The values are picked for what can get lost in XML: a real that is a whole number,
    // characters that need escaping, a letter outside ASCII, nested containers. The blob begins
    // with a zero byte, so its length of 3 is given; taken as a C string it would be empty.
    const plist::Dict domain {
        { u"barTop"_s, true },
        { u"titleBarAction"_s, qint64(2) },
        { u"opacity"_s, 0.5 },
        { u"barHeight"_s, 40.0 },
        { u"weatherCity"_s, u"São Paulo & <Rio>"_s },
        { u"startPins"_s, QStringList { u"/Applications/Mail.app"_s } },
        { u"barColor"_s, plist::Array { 0.25, 0.5, 1.0 } },
        { u"blob"_s, QByteArray("\0\1\2", 3) },
        { u"when"_s, QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC) },
        { u"workspaces"_s, plist::Array { plist::Dict { { u"name"_s, u"Work"_s } } } },
    };
    {
        LinuxSettingsStore d(path(), scheduler, &log);
        d.replaceAll(domain);
    } // written on the way out
    LinuxSettingsStore again(path(), scheduler, &log);
    EXPECT_EQ(plist::Value(again.dictionary()), plist::Value(domain));
    // An empty path shows that the file was accepted, not moved away.
    EXPECT_EQ(again.setAsidePath(), QString());
}

TEST_F(LinuxSettingsStoreTest, RemovingAKeyReachesTheFile)
{
    {
        LinuxSettingsStore d(path(), scheduler, &log);
        d.set(u"a"_s, true);
        d.set(u"b"_s, true);
        // Puts both keys on disk first, so that the removal is the only change left for the
        // destructor to write. A removal that did not count as a change would leave "a" in the
        // file.
        d.flush();
        d.remove(u"a"_s);
    }
    LinuxSettingsStore again(path(), scheduler, &log);
    EXPECT_EQ(again.dictionary().keys(), QStringList { u"b"_s });
}

TEST_F(LinuxSettingsStoreTest, FileWrittenUnderACommaLocaleHoldsAPoint)
{
    const QLocale previousQt;
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a string before the locale is changed.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; Qt's locale is German either way
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        LinuxSettingsStore d(path(), scheduler, &log);
        d.set(u"opacity"_s, 0.5);
        d.flush();
    }
    LinuxSettingsStore again(path(), scheduler, &log);
    // Read while the German locale is still set, so parsing is tested under a decimal comma as
    // well as writing. Both locales are put back before the checks.
    const double read = again.object(u"opacity"_s)->asReal().value_or(0);
    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousQt);
    EXPECT_TRUE(readFile(path()).contains("<real>0.5</real>")) << readFile(path()).constData();
    EXPECT_EQ(read, 0.5);
}

namespace {
// The label is shown with a failure through SCOPED_TRACE, to tell which case of the loop went
// wrong.
struct BadFile {
    const char* what;
    QByteArray bytes;
};

// Wraps one value in the given number of arrays: nested(2) holds
// <array><array><true/></array></array>. The text is well formed at any depth, so only its depth
// can get it refused.
QByteArray nested(int levels)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(levels)
        + "<true/>" + QByteArray("</array>").repeated(levels) + "</plist>";
}
} // namespace

TEST_F(LinuxSettingsStoreTest, AnUnreadableFileIsSetAsideAndTheDomainStartsEmpty)
{
    // The string alone is as long as the limit, so the tags around it push the file over.
    const QByteArray big = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>"
        + QByteArray(plist::Limits().maxBytes, 'x') + "</string></plist>";
    // Some cases are close to valid. The array root is well formed and fails only for not being a
    // dictionary, and the entities would expand to just 12 letters, so it is not their size that
    // counts. chopped(20) cuts off the end of the file, its closing plist tag included.
    const QList<BadFile> cases = {
        { "garbage", "\x89PNG\r\n\x1a\n not a property list" },
        { "empty file", "" },
        { "cut short", plist::writeXml(plist::Dict { { u"barTop"_s, true } }).chopped(20) },
        { "deeply nested", nested(200) },
        { "oversized", big },
        { "entity declarations",
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
            "<plist version=\"1.0\"><dict><key>weatherCity</key><string>&b;</string></dict></plist>" },
        { "root not a dictionary", plist::writeXml(plist::Array { true }) },
        { "binary property list", QByteArray("bplist00\xd1\x01\x02", 11) },
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock stands still, so each case gets the same set-aside name. A file left from the
        // case before would turn the next one into a name with "-1".
        QDir(configHome()).removeRecursively();
        writeFile(path(), c.bytes);
        log.lines.clear();

        LinuxSettingsStore d(path(), scheduler, &log);
        EXPECT_TRUE(d.dictionary().isEmpty());
        const QString aside = path() + u".corrupt-20240305-140709"_s;
        EXPECT_EQ(d.setAsidePath(), aside);
        EXPECT_FALSE(QFileInfo::exists(path()));
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole oversized file.
        EXPECT_TRUE(readFile(aside) == c.bytes) << "the set-aside file is not the original";
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].contains(aside)) << qPrintable(log.lines[0]);

        // Later writes go to a new file and leave the set-aside one alone.
        d.set(u"barTop"_s, true);
        ASSERT_TRUE(d.flush());
        EXPECT_TRUE(readFile(aside) == c.bytes);
        EXPECT_TRUE(plist::readXml(readFile(path())));
    }
}

TEST_F(LinuxSettingsStoreTest, ASecondSetAsideKeepsTheFirst)
{
    const QString aside = path() + u".corrupt-20240305-140709"_s;
    writeFile(aside, "first");
    writeFile(path(), "second");
    LinuxSettingsStore d(path(), scheduler, &log);
    // Both names fall in the same second, so the dated name is already taken and "-1" is added.
    // Renaming over it would lose the first file.
    EXPECT_EQ(d.setAsidePath(), aside + u"-1"_s);
    EXPECT_EQ(readFile(aside), QByteArray("first"));
    EXPECT_EQ(readFile(aside + u"-1"_s), QByteArray("second"));
}

TEST_F(LinuxSettingsStoreTest, TheProgramStartsWithDefaultsAfterASetAside)
{
    // The closing tags are missing. The height of 60 can be read in the text, yet it must not be
    // used: the default of 44 is expected below.
    writeFile(path(), "<plist><dict><key>barHeight</key><real>60</real>");
    LinuxSettingsStore d(path(), scheduler, &log);
    Platform p;
    p.defaults = &d;
    // d and p are locals, so the global platform must be set back before they go out of scope.
    Platform* previous = hasPlatform() ? &platform() : nullptr;
    setPlatform(&p);
    EXPECT_EQ(Settings::barHeight(), 44);
    EXPECT_TRUE(Settings::allMonitors());
    EXPECT_FALSE(Settings::barTop());
    setPlatform(previous);
}

TEST_F(LinuxSettingsStoreTest, AFailedWriteIsReportedAndKeepsTheValues)
{
    // The configuration folder's place is taken by a file: nothing can be written below it.
    writeFile(configHome() + u"/malvory"_s, "in the way");
    LinuxSettingsStore d(path(), scheduler, &log);
    d.set(u"barTop"_s, true);
    EXPECT_FALSE(d.flush());
    // The failed save leaves the value in memory, where the program goes on using it and a later
    // try can write it.
    EXPECT_EQ(d.object(u"barTop"_s), plist::Value(true));
    // An ASSERT_, because last() on an empty list is not allowed.
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith(u"Malvory: settings could not be saved: "_s))
        << qPrintable(log.lines.last());
    EXPECT_EQ(readFile(configHome() + u"/malvory"_s), QByteArray("in the way"));
}

TEST_F(LinuxSettingsStoreTest, AFailedWriteIsTriedAgainUntilItSucceeds)
{
    // The folder cannot be written (its place is taken by a file, which stops even root), then can.
    const QString blocker = configHome() + u"/malvory"_s;
    writeFile(blocker, "in the way");
    LinuxSettingsStore d(path(), scheduler, &log);
    d.set(u"barTop"_s, true);
    scheduler.advance(LinuxSettingsStore::writeDelay);
    ASSERT_EQ(log.lines.size(), 1);
    // A second change made while saving fails; it must reach the disk together with the first once
    // the folder can be written.
    d.set(u"clock"_s, u"24h"_s);
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(LinuxSettingsStore::retryDelay);
    }
    EXPECT_EQ(log.lines.size(), 1) << "told once, not at every try";
    EXPECT_FALSE(QFileInfo::exists(path()));

    ASSERT_TRUE(QFile::remove(blocker));
    // The folder's place is free again, so the next try succeeds without any new change or a flush
    // to start it.
    scheduler.advance(LinuxSettingsStore::retryDelay);
    // Written without a flush at exit: a crash from here on loses nothing.
    LinuxSettingsStore next(path(), scheduler, nullptr);
    EXPECT_EQ(next.object(u"barTop"_s), plist::Value(true));
    EXPECT_EQ(next.object(u"clock"_s), plist::Value(u"24h"_s));
    EXPECT_EQ(log.lines.last(), u"Malvory: settings were saved again"_s);

    // Nothing more is due once it succeeded.
    QFile::remove(path());
    // The file was removed behind the store's back. If a try were still scheduled, or the store
    // still thought it had changes, the file would come back during these three periods.
    scheduler.advance(LinuxSettingsStore::retryDelay * 3);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// A copy of the program that quits after this one read the file saves its last changes on the way
// out; reading again keeps this copy's next write from undoing them.
TEST_F(LinuxSettingsStoreTest, ReadingAgainTakesWhatAnotherCopySavedAndKeepsItOnTheNextWrite)
{
    {
        LinuxSettingsStore old(path(), scheduler, &log);
        old.set(u"barTop"_s, false);
        ASSERT_TRUE(old.flush());
    }
    LinuxSettingsStore mine(path(), scheduler, &log);
    {
        LinuxSettingsStore quitting(path(), scheduler, &log);
        quitting.set(u"barTop"_s, true);
        ASSERT_TRUE(quitting.flush());
    }
    // mine still holds false for barTop from its own start. A save writes its whole dictionary, so
    // without this reading the flush below would put false over the other copy's true.
    mine.reload();
    EXPECT_EQ(mine.object(u"barTop"_s), plist::Value(true));
    mine.set(u"clock"_s, false);
    ASSERT_TRUE(mine.flush());
    LinuxSettingsStore next(path(), scheduler, &log);
    EXPECT_EQ(next.object(u"barTop"_s), plist::Value(true));
    EXPECT_EQ(next.object(u"clock"_s), plist::Value(false));
}

// Changes of this copy that are not on disk yet are not thrown away by a reading.
TEST_F(LinuxSettingsStoreTest, ReadingAgainKeepsChangesNotYetWritten)
{
    LinuxSettingsStore mine(path(), scheduler, &log);
    mine.set(u"clock"_s, false);
    {
        LinuxSettingsStore other(path(), scheduler, &log);
        other.set(u"barTop"_s, true);
        ASSERT_TRUE(other.flush());
    }
    // At this point the file holds barTop but not clock. Simply taking the file's contents would
    // drop clock, which exists only in memory.
    mine.reload();
    EXPECT_EQ(mine.object(u"clock"_s), plist::Value(false));
    ASSERT_TRUE(mine.flush());
    LinuxSettingsStore next(path(), scheduler, &log);
    EXPECT_EQ(next.object(u"clock"_s), plist::Value(false));
}

// A FIFO (or a device) where the settings file should be: refused as a corrupt file is, without
// waiting for a writer, and kept aside as it was.
TEST_F(LinuxSettingsStoreTest, AFifoInPlaceOfTheFileIsSetAsideWithoutWaiting)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a store that just opened the path would hang the test on this line.
    LinuxSettingsStore d(path(), scheduler, &log);
    EXPECT_TRUE(d.dictionary().isEmpty());
    const QString aside = path() + u".corrupt-20240305-140709"_s;
    EXPECT_EQ(d.setAsidePath(), aside);
    struct stat st { };
    // lstat looks at the entry without opening it; reading the set-aside FIFO would wait as well.
    ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(u"not a regular file"_s)) << qPrintable(log.lines[0]);
    d.set(u"barTop"_s, true);
    ASSERT_TRUE(d.flush());
    EXPECT_TRUE(plist::readXml(readFile(path())));
}

// Dotfile managers keep the file elsewhere and link it in: a save replaces the file the link leads
// to, atomically in its own folder, and the link stays a link.
TEST_F(LinuxSettingsStoreTest, ASettingsFileThatIsALinkIsSavedThroughTheLink)
{
    const QString kept = configHome() + u"/dotfiles/malvory/settings.plist"_s;
    writeFile(kept, plist::writeXml(plist::Dict { { u"barTop"_s, true } }));
    // The folder must exist before the link can be made in it. The link's target is relative to
    // this folder: one level up from malvory and down into dotfiles leads to the file in kept.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // A relative link, as dotfile managers make them.
    ASSERT_TRUE(QFile::link(u"../dotfiles/malvory/settings.plist"_s, path()));
    {
        LinuxSettingsStore d(path(), scheduler, &log);
        EXPECT_EQ(d.object(u"barTop"_s), plist::Value(true));
        d.set(u"barHeight"_s, 50.0);
        ASSERT_TRUE(d.flush());
    }
    // Renaming a new file over path() itself would turn the link into a plain file and leave the
    // kept one with its old contents.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    const auto saved = plist::readXml(readFile(kept));
    ASSERT_TRUE(saved && saved->asDict());
    EXPECT_EQ(plist::find(*saved->asDict(), u"barHeight"_s), plist::Value(50.0));
    EXPECT_EQ(plist::find(*saved->asDict(), u"barTop"_s), plist::Value(true));
    // The temporary file is looked for beside the kept file, under that file's name, since this is
    // the folder where the rename takes place.
    EXPECT_TRUE(filesLike(kept, u".settings.plist."_s).isEmpty());
    EXPECT_TRUE(log.lines.isEmpty()) << qPrintable(log.lines.join(u'\n'));
}

// A save killed between writing its temporary file and renaming it leaves that file; the next start
// removes it, and only it.
TEST_F(LinuxSettingsStoreTest, TemporaryFilesOfAKilledSaveAreRemovedAtTheNextStart)
{
    writeFile(path(), plist::writeXml(plist::Dict { { u"barTop"_s, true } }));
    const QString folder = QFileInfo(path()).absolutePath();
    // Only this name has the form of a leftover, with six characters after the last dot. "notes"
    // has five and the third name goes on after the six, so matching by the beginning alone would
    // delete the user's files.
    writeFile(folder + u"/.local.malvory.plist.a1B2c3"_s, "half a save");
    writeFile(folder + u"/.local.malvory.plist.notes"_s, "the user's own");
    writeFile(folder + u"/.local.malvory.plist.a1B2c3.bak"_s, "the user's own too");
    LinuxSettingsStore d(path(), scheduler, &log);
    EXPECT_EQ(d.object(u"barTop"_s), plist::Value(true));
    // The settings file has no leading dot, so the prefix leaves it out. entryList sorts by name,
    // which fixes the order expected here.
    EXPECT_EQ(filesLike(path(), u".local.malvory.plist."_s),
        (QStringList { u".local.malvory.plist.a1B2c3.bak"_s, u".local.malvory.plist.notes"_s }));
}

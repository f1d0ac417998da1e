#include "x11_support.h"

#include "platform/port/accessibility.h"
#include "platform/port/screens.h"
#include "platform/port/workspace.h"
#include "platform/x11/x11_platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>

// The X server goes away under a backend: what it had is gone, and every call says so.
TEST(X11LostServer, EverythingEndsAndCallsFailCleanly)
{
    SKIP_WITHOUT_RIG();
    X11Rig::Desktop other;
    std::string why;
    ASSERT_TRUE(other.start({}, &why)) << why;
    auto backend = X11Backend::open(QByteArray::fromStdString(other.display()));
    ASSERT_TRUE(backend);
    other.startClient({ "xterm" });
    ASSERT_TRUE(waitUntil([&] { return !backend->workspace().runningApplications().isEmpty(); }));
    QList<qint32> ended;
    backend->workspace().observe(WorkspaceEvent::DidTerminateApplication,
        [&](const AppRef& app) { ended << app->processIdentifier(); });
    const qint32 pid = backend->workspace().runningApplications().first()->processIdentifier();
    const AxElement app = backend->accessibility().applicationElement(pid);

    other.stop();
    EXPECT_TRUE(waitUntil([&] { return !backend->accessibility().isProcessTrusted(); }));
    EXPECT_TRUE(waitUntil([&] { return ended.contains(pid); }));
    EXPECT_TRUE(backend->workspace().runningApplications().isEmpty());
    EXPECT_TRUE(backend->screens().screens().isEmpty());
    AxValue v;
    EXPECT_EQ(backend->accessibility().copyAttribute(app, QStringLiteral("AXWindows"), &v),
        AxError::CannotComplete);
}

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The X server goes away under the running program while a changed setting waits to be written:
// the program ends with an error status, and the file holds the change. The timed write cannot
// come first: the settings folder is blocked until it has failed, so the change is still pending.
TEST(X11LostServer, TheProgramSavesItsPendingSettingsWhenTheServerGoes)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir config;
    QStringList pins;
    for (int i = 0; i < 3; ++i) {
        pins.append(config.filePath(QStringLiteral("Pinned%1").arg(i)));
        QDir().mkpath(pins.last());
    }
    const QString folder = config.filePath(QStringLiteral("malvory"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/local.malvory.plist");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>pinnedFolders</key><array><string>%1</string></array></dict></plist>\n")
                    .arg(pins.join(QStringLiteral("</string><string>")))
                    .toUtf8());
    }
    const QString log = config.filePath(QStringLiteral("stderr.log"));

    X11Rig::Desktop other;
    std::string why;
    ASSERT_TRUE(other.start({}, &why)) << why;
    // Not the desktop's client: it must outlive the desktop's X server. Its own configuration
    // folder keeps it apart from every other copy; its log lines go to a file.
    X11Rig::Child shell = X11Rig::spawn({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
                                            "XDG_CONFIG_HOME=" + config.path().toStdString(), "sh", "-c",
                                            "exec \"$0\" 2>\"$1\"", MALVORY_BINARY, log.toStdString() },
        other.display(), false);
    ASSERT_GT(shell.pid, 0);
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap { shell.pid };
    const auto shownWindows = [&] {
        return QString::fromStdString(
            other.run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(shell.pid) }))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    ASSERT_TRUE(waitUntil([&] { return shownWindows() == 1; }, 30000)) << "the program's bar did not appear";
    // A first start records that the log-in choice was offered, in a timed write of its own: it
    // lands first, or its failure below would be taken for the unpinning's.
    ASSERT_TRUE(waitUntil([&] { return readAll(file).contains(QStringLiteral("openAtLoginChosen")); }, 30000))
        << "the first start wrote nothing";

    // A file where the settings folder was: every write fails until the folder is back.
    const QString aside = config.filePath(QStringLiteral("malvory-aside"));
    ASSERT_TRUE(QDir().rename(folder, aside));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The first pin sits after the Start button (10 + 33 + 6 + 6 from the left edge, 40 wide); the
    // last entry of its menu unpins it.
    const std::string x = "75", y = std::to_string(1080 - 22);
    // On a busy machine the pins may be laid out after the bar is first shown: the click is tried
    // again until the menu is there.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (shownWindows() == 2) {
                return true;
            }
            other.run({ "xdotool", "mousemove", x, y, "click", "3" });
            return waitUntil([&] { return shownWindows() == 2; }, 5000);
        },
        40000))
        << "no pin menu";
    other.run({ "xdotool", "key", "Up", "Return" });
    ASSERT_TRUE(waitUntil([&] {
        return readAll(log).contains(QStringLiteral("settings could not be saved"));
    })) << "the unpinning was not written at all: "
        << readAll(log).toStdString();
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));
    ASSERT_TRUE(readAll(file).contains(pins[0])) << "written although the folder was blocked";

    other.stop();
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(shell.pid, &status, WNOHANG) == shell.pid; }, 30000));
    reap.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status << readAll(log).toStdString();
    const QString saved = readAll(file);
    EXPECT_FALSE(saved.contains(pins[0])) << saved.toStdString();
    EXPECT_TRUE(saved.contains(pins[1]) && saved.contains(pins[2])) << saved.toStdString();
}

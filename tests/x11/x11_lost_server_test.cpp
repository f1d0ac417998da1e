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
TEST(X11LostServer, everythingEndsAndCallsFailCleanly)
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

// The visible windows of a process on a desktop.
QStringList visibleWindows(const X11Rig::Desktop& desktop, pid_t pid)
{
    return QString::fromStdString(
        desktop.run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) }))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The X server goes away under the running program while a setting waits to be written: the
// program ends with an error status, and the file holds the setting.
TEST(X11LostServer, theProgramSavesItsPendingSettingsWhenTheServerGoes)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir config;
    QStringList pins;
    for (int i = 0; i < 4; ++i) {
        pins.append(config.filePath(QStringLiteral("Pinned%1").arg(i)));
        QDir().mkpath(pins.last());
    }
    QDir().mkpath(config.filePath(QStringLiteral("malvory")));
    const QString file = config.filePath(QStringLiteral("malvory/local.malvory.plist"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>pinnedFolders</key><array><string>%1</string></array></dict></plist>\n")
                    .arg(pins.join(QStringLiteral("</string><string>")))
                    .toUtf8());
    }
    // A copy of its own: a normal start quits every other copy of the same file.
    const QString program = config.filePath(QStringLiteral("malvory-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));

    X11Rig::Desktop other;
    std::string why;
    ASSERT_TRUE(other.start({}, &why)) << why;
    // Not the desktop's client: it must outlive the desktop's X server.
    X11Rig::Child shell
        = X11Rig::spawn({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
                            "XDG_CONFIG_HOME=" + config.path().toStdString(), program.toStdString() },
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
    QStringList bar;
    ASSERT_TRUE(waitUntil(
        [&] {
            bar = visibleWindows(other, shell.pid);
            return bar.size() == 1;
        },
        30000))
        << "the program's bar did not appear";

    // The first pin sits after the Start button (10 + 33 + 6 + 6 from the left edge, 40 wide). Its
    // menu's last entry unpins it; the next pin moves to its place, and its menu, while open, holds
    // the write that follows. Should the write come before that menu (a slow machine), the menu is
    // closed and the next pin tried.
    const std::string x = "75", y = std::to_string(1080 - 22);
    QString unpinned;
    for (int round = 0; round < 3 && unpinned.isEmpty(); ++round) {
        SCOPED_TRACE(round);
        QStringList shown;
        other.run({ "xdotool", "mousemove", x, y, "click", "3" });
        ASSERT_TRUE(waitUntil([&] {
            shown = visibleWindows(other, shell.pid);
            return shown.size() == 2;
        })) << "no pin menu";
        const QStringList firstMenu = shown;
        other.run({ "xdotool", "key", "Up", "Return", "click", "3" });
        ASSERT_TRUE(waitUntil([&] {
            shown = visibleWindows(other, shell.pid);
            return shown.size() == 2 && shown != firstMenu;
        })) << "no menu of the next pin";
        if (readAll(file).contains(pins[round])) {
            unpinned = pins[round];
        } else {
            other.run({ "xdotool", "key", "Escape" });
            ASSERT_TRUE(waitUntil([&] { return visibleWindows(other, shell.pid) == bar; }));
        }
    }
    ASSERT_FALSE(unpinned.isEmpty()) << "each change was written before the next menu opened";

    other.stop();
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(shell.pid, &status, WNOHANG) == shell.pid; }, 15000));
    reap.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    const QString saved = readAll(file);
    EXPECT_FALSE(saved.contains(unpinned));
    EXPECT_TRUE(saved.contains(pins.last()));
}

// Files Qt reads on the shell's behalf (an icon theme's index and cache, the user's folder names),
// where any program of the user can leave a FIFO: the built program, started on the test desktop
// with a home of its own, shows its bar, looks at its icon theme, opens Start and ends on a stop
// signal, as it would with nothing there.
#include "x11_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FifoCase {
    const char* name;
    const char* path; // under the run's folder
};

class FilesQtReadsX11 : public ::testing::TestWithParam<FifoCase> { };

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int shownWindows(pid_t pid)
{
    return QString::fromStdString(
        rig().run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) }))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .size();
}

TEST_P(FilesQtReadsX11, AFifoThereHoldsNeitherTheBarNorStartNorTheStop)
{
    SKIP_WITHOUT_RIG();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString program = root + QStringLiteral("/malvory-copy");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
    for (const char* folder : { "home", "config", "runtime" }) {
        ASSERT_TRUE(QDir().mkpath(root + u'/' + QLatin1String(folder)));
    }
    // Icon folders are searched in this order: ~/.icons, the data home's, the data folders'. The
    // last holds a hicolor theme whose cache Qt maps once it looks at the theme: then the shell
    // has asked for a theme icon.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/marked/icons/hicolor/index.theme"),
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n"));
    ASSERT_TRUE(
        writeFile(root + QStringLiteral("/marked/icons/hicolor/icon-theme.cache"), QByteArray(64, '\0')));
    const QString fifo = root + u'/' + QString::fromUtf8(GetParam().path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // No bus: nothing of this machine's session or system services is asked.
    const std::string r = root.toStdString();
    const pid_t shell = rig().startClient({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
        "HOME=" + r + "/home", "XDG_CONFIG_HOME=" + r + "/config", "XDG_RUNTIME_DIR=" + r + "/runtime",
        "XDG_DATA_HOME=" + r + "/home/.local/share", "XDG_DATA_DIRS=" + r + "/data:" + r + "/marked",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + r + "/no-bus",
        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + r + "/no-bus", program.toStdString() });
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(waitUntil([&] { return shownWindows(shell) == 1; }, 30000)) << "the bar did not appear";

    // Until the theme was looked at, or the shell opened the FIFO: a writer that comes and stays
    // lets that open go on to a read that never ends, as with a FIFO nobody writes to.
    int writer = -1;
    const auto closeWriter = qScopeGuard([&] {
        if (writer >= 0) {
            ::close(writer);
        }
    });
    const QString maps = QStringLiteral("/proc/%1/maps").arg(shell);
    const bool looked = waitUntil(
        [&] {
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            QFile f(maps);
            return writer >= 0
                || (f.open(QIODevice::ReadOnly)
                    && f.readAll().contains("/marked/icons/hicolor/icon-theme.cache"));
        },
        30000);
    EXPECT_TRUE(looked) << "the shell never looked at its icon theme";
    EXPECT_LT(writer, 0) << "the shell opened the FIFO";

    // Start sits at the bar's left end (10 to 43 from the left edge, the bar 44 high).
    rig().run({ "xdotool", "mousemove", "26", std::to_string(1080 - 22), "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return shownWindows(shell) == 2; }, 15000)) << "Start did not open";

    EXPECT_EQ(rig().endClient(shell, 15000), 0) << "the stop signal did not end the shell";
}

INSTANTIATE_TEST_SUITE_P(X11Program, FilesQtReadsX11,
    ::testing::Values(FifoCase { "HomeIconThemeIndex", "home/.local/share/icons/hicolor/index.theme" },
        FifoCase { "DataFolderIconThemeIndex", "data/icons/hicolor/index.theme" },
        FifoCase { "OldHomeIconThemeCache", "home/.icons/hicolor/icon-theme.cache" },
        FifoCase { "UserFolderNames", "config/user-dirs.dirs" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

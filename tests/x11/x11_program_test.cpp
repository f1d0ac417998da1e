// The built program on the test desktop, as a user starts it on an X11 session.
#include "x11_support.h"

#include <QFile>
#include <QTemporaryDir>

TEST(X11Program, TheShellShowsItsDockAndSnapsARealWindow)
{
    SKIP_WITHOUT_RIG();
    const quint32 xterm = startWindow({ "xterm", "-geometry", "80x24+300+200" });
    ASSERT_NE(xterm, 0u);
    QTemporaryDir config;
    // A copy of its own: a normal start quits every other copy of the same file, and other tests
    // run the built file for its self-tests meanwhile.
    const QString program = config.filePath(QStringLiteral("malvory-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MALVORY_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MALVORY_BINARY)));
    // Its own settings folder; the test program's MALVORY_PLATFORM=sim is not passed on.
    const pid_t shell = rig().startClient({ "env", "MALVORY_PLATFORM=x11", "QT_QPA_PLATFORM=xcb",
        "XDG_CONFIG_HOME=" + config.path().toStdString(), program.toStdString() });
    ASSERT_GT(shell, 0);
    const quint32 dock = waitForDockOf(shell);
    ASSERT_NE(dock, 0u) << "the program's bar did not appear as a dock";
    EXPECT_TRUE(waitUntil([&] { return clientOf(dock) == QRect(0, 1036, 1920, 44); }));
    EXPECT_EQ(xprop(dock, QStringLiteral("_NET_WM_STRUT_PARTIAL")),
        QStringLiteral("0, 0, 0, 44, 0, 0, 0, 0, 0, 0, 0, 1919"));

    // The xterm snaps to the left half of what the bar leaves.
    ASSERT_TRUE(bringToFront(xterm));
    const auto leftHalf = [&] {
        const QRect f = frameOf(xterm);
        return f.topLeft() == QPoint(0, 0) && f.width() <= 960 && f.width() > 940 && f.height() <= 1036
            && f.height() > 1016;
    };
    // The dock shows before the later start-up steps take the snapping keys: on a loaded machine
    // the first press can come before them, as a user's could, so the press is repeated.
    bool snapped = false;
    for (int attempt = 0; attempt < 10 && !snapped; ++attempt) {
        // A fresh settings domain reads the Windows layout here: Win+Left.
        xdotool({ QStringLiteral("key"), QStringLiteral("super+Left") });
        snapped = waitUntil(leftHalf, 3000);
    }
    EXPECT_TRUE(snapped);

    // A stop signal ends it with every object torn down in order, and its dock goes.
    EXPECT_EQ(rig().endClient(shell, 10000), 0);
    EXPECT_TRUE(waitUntil([&] { return !clientList().contains(dock); }));
}

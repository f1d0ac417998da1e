#include "main/app/shell_instances.h"
#include "main/core/localization.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's notes about the test set-up itself, not about the shell: the offscreen platform has no window
// manager, no clipboard owner and no system tray, and cannot place or decorate windows.
bool expectedWarning(const QString& message)
{
    static const QList<QRegularExpression> known {
        QRegularExpression(QStringLiteral("^This plugin does not support")),
        QRegularExpression(QStringLiteral("^QXcbConnection: XCB error")),
        QRegularExpression(QStringLiteral("^qt\\.qpa\\.")),
        // A peer's clipboard request that reaches Qt just after the clipboard it asked changed hands
        // (a test that writes the clipboard while a reader is at it).
        QRegularExpression(QStringLiteral("^QXcbClipboard: Cannot transfer data, no data available")),
    };
    for (const QRegularExpression& pattern : known) {
        if (pattern.match(message).hasMatch()) {
            return true;
        }
    }
    return false;
}

// A Qt warning nobody expected fails the test that caused it: it is how Qt reports a misused object
// (a widget without a parent shown twice, a connection to a missing signal, a timer on a dead thread).
void failOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !expectedWarning(message)) {
        ADD_FAILURE() << "unexpected Qt warning: " << message.toStdString();
    }
    qtHandler(type, context, message);
}

// Many tests run in one process, and QTest keeps the mouse buttons it pressed for the whole
// process: a test that ends with a button held (a press whose widget hid or opened a menu) would
// have every later test's pointer move carry it, and a move with a button held shows no tip.
// Each test starts with none held, as it would in a process of its own.
class ReleaseMouseButtons : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { QTestPrivate::qtestMouseButtons = Qt::NoButton; }
};

} // namespace

// Widget tests need an application object; the offscreen platform needs no display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No test reaches this machine's own buses: a test that needs one starts a private bus and names
    // it. Without that, the buses are addresses where nothing listens, so a connection fails at once;
    // an unset session address would also have libdbus fork a helper to start a bus, from a process
    // full of threads (under the address sanitizer that child can hang on the allocator's lock).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/malvory-tests/session-bus");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/malvory-tests/system-bus");
    QApplication app(argc, argv);
    // Tests read the English texts whatever the developer's own language; a test of another
    // language picks it itself.
    Loc::useLanguage(QStringLiteral(MALVORY_SOURCE_RESOURCES), { QStringLiteral("en") });
    // Each test's simulated desktop gets the shell's long-lived instances when it first asks.
    ShellInstances::makeOnDemand();
    ::testing::InitGoogleTest(&argc, argv);
    qtHandler = qInstallMessageHandler(failOnWarning);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseMouseButtons);
    const int result = RUN_ALL_TESTS();
    // CTest runs a group of tests in one process: with this code it counts the group as skipped,
    // not passed, when one of them could not run (no test desktop, no bus) and none failed.
    const int skippedCode = qEnvironmentVariableIntValue("MALVORY_TEST_SKIPPED_EXIT_CODE");
    if (result == 0 && skippedCode && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
        return skippedCode;
    }
    return result;
}

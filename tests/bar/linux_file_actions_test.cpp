// Opening dropped documents with an application on Linux: the paths reach it as arguments, as
// they are, and nothing runs for something that is no application.
#include "platform/linux/linux_file_actions.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A viewer that writes its arguments, one a line, to a file; what it wrote, once it has.
class ArgumentViewer {
public:
    ArgumentViewer()
    {
        QFile script(app());
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(out())
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString app() const { return m_dir.filePath(QStringLiteral("viewer")); }
    QString out() const { return m_dir.filePath(QStringLiteral("arguments")); }
    QString folder() const { return m_dir.path(); }
    std::optional<QString> arguments() const
    {
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(out()) && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        QFile answer(out());
        if (!answer.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromUtf8(answer.readAll());
    }

private:
    QTemporaryDir m_dir;
};

TEST(LinuxFileActions, DroppedNamesThatReadAsOptionsNeverReachTheApplication)
{
    ArgumentViewer viewer;
    const QString document = viewer.folder() + QStringLiteral("/notes.txt");
    LinuxFileActions actions;
    EXPECT_FALSE(actions.openWith({ QStringLiteral("-e"), QStringLiteral("--version") }, viewer.app()));
    ASSERT_TRUE(actions.openWith(
        { QStringLiteral("-e"), document, QStringLiteral("--version"), QStringLiteral("relative") },
        viewer.app()));
    EXPECT_EQ(viewer.arguments(), document + u'\n');
}

TEST(LinuxFileActions, DocumentsReachTheApplicationAsArgumentsUntouched)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("arguments"));
    const QString app = dir.filePath(QStringLiteral("viewer"));
    QFile script(app);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                     .arg(out)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QStringList documents { dir.filePath(QStringLiteral("a b.txt")),
        dir.filePath(QStringLiteral("$(touch pwned);x")) };
    LinuxFileActions actions;
    ASSERT_TRUE(actions.openWith(documents, app));
    // A real process: wait for its answer, at most a few seconds.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(out) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    QFile answer(out);
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(answer.readAll()), documents.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

TEST(LinuxFileActions, NothingOpensWithWhatIsNoApplication)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    LinuxFileActions actions;
    EXPECT_FALSE(actions.openWith({ dir.filePath(QStringLiteral("x")) }, plain.fileName()));
    EXPECT_FALSE(
        actions.openWith({ dir.filePath(QStringLiteral("x")) }, dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(actions.openWith({}, plain.fileName()));
}

} // namespace

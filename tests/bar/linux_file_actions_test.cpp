// Opening dropped documents with an application on Linux: the paths reach it as arguments, as
// they are, and nothing runs for something that is no application.
#include "platform/linux/linux_file_actions.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

// An executable shell script at path with the given body.
bool writeScript(const QString& path, const QString& body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return false;
    }
    script.write(QStringLiteral("#!/bin/sh\n").toUtf8() + body.toUtf8());
    script.close();
    // Made executable only after it is closed, as Linux refuses to run a file that is still open
    // for writing.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A viewer that writes its arguments, one a line, to a file; what it wrote, once it has.
class ArgumentViewer {
public:
    ArgumentViewer()
    {
        // The shell's printf repeats its format for each argument, which gives one line apiece.
        // The lines go to a temporary name and mv then renames it, so once the final file exists
        // it is complete and a reader never sees half an answer.
        writeScript(
            app(), QStringLiteral("printf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out()));
    }
    QString app() const { return m_dir.filePath(QStringLiteral("viewer")); }
    QString out() const { return m_dir.filePath(QStringLiteral("arguments")); }
    QString folder() const { return m_dir.path(); }
    // Waits up to ten seconds for the file. Nothing is returned if it never came, which differs
    // from a run without arguments: that one leaves an empty line.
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
    // Holds both the script and its output and is removed with this object, so the viewer has to
    // outlive the process it starts.
    QTemporaryDir m_dir;
};

TEST(LinuxFileActions, DroppedNamesThatReadAsOptionsNeverReachTheApplication)
{
    ArgumentViewer viewer;
    const QString document = viewer.folder() + QStringLiteral("/notes.txt");
    LinuxFileActions actions;
    // Once both names are dropped no document is left, and openWith reports failure.
    EXPECT_FALSE(actions.openWith({ QStringLiteral("-e"), QStringLiteral("--version") }, viewer.app()));
    // One real document among the others is enough for success. "relative" has no dash but is
    // dropped too, since it is not an absolute path.
    ASSERT_TRUE(actions.openWith(
        { QStringLiteral("-e"), document, QStringLiteral("--version"), QStringLiteral("relative") },
        viewer.app()));
    // Compares the whole output, so one extra argument would add a line and fail.
    EXPECT_EQ(viewer.arguments(), document + u'\n');
}

TEST(LinuxFileActions, DocumentsReachTheApplicationAsArgumentsUntouched)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("arguments"));
    const QString app = dir.filePath(QStringLiteral("viewer"));
    ASSERT_TRUE(
        writeScript(app, QStringLiteral("printf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out)));

    // If a shell read these names, the space would split the first in two and the second would run
    // a command.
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
    // The order counts too: one line for each document, as they were given.
    EXPECT_EQ(QString::fromUtf8(answer.readAll()), documents.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

#ifdef MALVORY_HAVE_X11
TEST(LinuxFileActions, ADesktopEntryGetsTheFilesThroughItsFieldCodes)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("runs"));
    const QString app = dir.filePath(QStringLiteral("viewer"));
    // Each run appends one line with every argument in brackets. This shows where arguments begin
    // and end, so "a b.txt" split in two would read [a][b.txt], and the number of lines is the
    // number of runs.
    ASSERT_TRUE(writeScript(app,
        QStringLiteral("line=''\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                       "echo \"$line\" >> '%1'\n")
            .arg(out)));
    const QString a = dir.filePath(QStringLiteral("a b.txt"));
    const QString b = dir.filePath(QStringLiteral("$(touch pwned);'x"));
    // %F and %U take both files in a single run, %U as URLs. %f takes one file, so two files make
    // two runs, and the text around the code stays attached to it. %% is a plain percent sign, and
    // an entry without a file code runs once without the files.
    const struct {
        QString exec;
        QStringList runs;
    } cases[] = {
        { app + " --new %F", { "[--new][" + a + "][" + b + "]" } },
        { app + " %U",
            { "[" + QUrl::fromLocalFile(a).toString() + "][" + QUrl::fromLocalFile(b).toString() + "]" } },
        { "\"" + app + "\" --one=%f", { "[--one=" + a + "]", "[--one=" + b + "]" } },
        { app + " 100%%", { "[100%]" } },
    };
    for (const auto& c : cases) {
        // The script appends, so lines left from the case before would be counted as runs of this
        // one.
        QFile::remove(out);
        const QString entry = dir.filePath(QStringLiteral("viewer.desktop"));
        QFile desktop(entry);
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly | QIODevice::Truncate));
        desktop.write(("[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + c.exec + "\n").toUtf8());
        desktop.close();
        LinuxFileActions actions;
        ASSERT_TRUE(actions.openWith({ a, b }, entry)) << c.exec.toStdString();
        QDeadlineTimer deadline(10000);
        QStringList lines;
        // Waits for the number of lines, not just for the file, because with %f the first run
        // creates the file before the second has written to it.
        while (lines.size() < c.runs.size() && !deadline.hasExpired()) {
            QThread::msleep(20);
            QFile answer(out);
            if (answer.open(QIODevice::ReadOnly)) {
                lines = QString::fromUtf8(answer.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            }
        }
        // Separate runs may finish in either order, so both lists are sorted before they are
        // compared.
        lines.sort();
        QStringList expected = c.runs;
        expected.sort();
        EXPECT_EQ(lines, expected) << c.exec.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}
#endif

TEST(LinuxFileActions, NothingOpensWithWhatIsNoApplication)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("notes.txt")));
    // Created without permission to execute, and no desktop entry either: it exists, but cannot be
    // run.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    LinuxFileActions actions;
    EXPECT_FALSE(actions.openWith({ dir.filePath(QStringLiteral("x")) }, plain.fileName()));
    EXPECT_FALSE(
        actions.openWith({ dir.filePath(QStringLiteral("x")) }, dir.filePath(QStringLiteral("missing"))));
    // An empty list of documents fails as well.
    EXPECT_FALSE(actions.openWith({}, plain.fileName()));
}

} // namespace

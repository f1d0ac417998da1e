#include "platform/linux/thunar_file_manager.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Thunar's window as the window system reports it, its title set by the test; home is a folder of
// the test's own, and no bus is reached.
struct ThunarWindowFixture : ::testing::Test {
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    QString title;
    QByteArray savedHome = qgetenv("HOME");
    ThunarFileManager thunar {
        FileManagerWindows { nullptr,
            [this] {
                if (title.isEmpty()) {
                    return std::optional<FileManagerWindow>();
                }
                FileManagerWindow window;
                window.title = title;
                return std::optional(window);
            },
            nullptr,
            [this](const QString& titleSuffix, QList<FileManagerKey> keys, std::function<void(bool)> done) {
                QStringList steps { titleSuffix };
                for (const FileManagerKey& k : keys) {
                    steps << (k.text.isEmpty()
                            ? QString::number(k.keyCode, 16) + u'+' + QString::number(k.modifiers, 16)
                            : k.text);
                }
                typed << steps.join(u'|');
                typing << done;
            } },
        QDBusConnection(u"malvory-no-bus"_s)
    };
    // What was typed into the window (the title it must have, then each key or text), and the
    // typings not finished yet.
    QStringList typed;
    QList<std::function<void(bool)>> typing;

    void SetUp() override
    {
        for (const char* folder :
            { "me/Documents/Work", "me/Documents/Notes", "me/Downloads", "me/Music/Notes" }) {
            ASSERT_TRUE(QDir().mkpath(root + u'/' + QString::fromUtf8(folder)));
        }
        qputenv("HOME", QFile::encodeName(root + u"/me"_s));
    }
    void TearDown() override { qputenv("HOME", savedHome); }

    // What the bar would show for the window now titled t.
    QString folderFor(const QString& t, QString* error = nullptr)
    {
        title = t;
        QString why;
        const auto folder = thunar.frontFolder(&why);
        if (error) {
            *error = why;
        }
        return folder.value_or(u"<unknown>"_s);
    }
};

} // namespace

TEST_F(ThunarWindowFixture, FollowsTheFolderWithThunarsDefaultTitles)
{
    const QString me = root + u"/me"_s;
    // Each step as a user walks in Thunar: from home into a subfolder, deeper, up, and to the root.
    const struct {
        const char* title;
        QString folder;
    } steps[] = {
        { "me - Thunar", me },
        { "Documents - Thunar", me + u"/Documents"_s },
        { "Work - Thunar", me + u"/Documents/Work"_s },
        { "Work - Thunar", me + u"/Documents/Work"_s },
        { "Documents - Thunar", me + u"/Documents"_s },
        { "Notes - Thunar", me + u"/Documents/Notes"_s },
        { "me - Thunar", me },
        { "File System - Thunar", u"/"_s },
    };
    for (const auto& step : steps) {
        EXPECT_EQ(folderFor(QString::fromUtf8(step.title)), step.folder) << step.title;
    }
}

TEST_F(ThunarWindowFixture, TheFullPathInTheTitleIsTakenAsItIs)
{
    EXPECT_EQ(folderFor(root + u"/me/Music/Notes - Thunar"_s), root + u"/me/Music/Notes"_s);
    // A name found from there on is looked for beside the folder last shown.
    EXPECT_EQ(folderFor(u"Music - Thunar"_s), root + u"/me/Music"_s);
}

TEST_F(ThunarWindowFixture, ANameThatCannotBePlacedIsReportedUnknown)
{
    QString error;
    // Nothing known leads to it: a folder far from home, and places without a path.
    for (const QString& t : { u"Trash - Thunar"_s, u"Network - Thunar"_s, u"Elsewhere - Thunar"_s }) {
        EXPECT_EQ(folderFor(t, &error), u"<unknown>"_s) << t.toStdString();
        EXPECT_TRUE(error.contains(t)) << error.toStdString();
    }
    // Two folders of that name lie near what is known: neither is guessed.
    EXPECT_EQ(folderFor(root + u"/me/Music - Thunar"_s), root + u"/me/Music"_s);
    EXPECT_EQ(folderFor(u"me - Thunar"_s), root + u"/me"_s);
    EXPECT_EQ(folderFor(u"Documents - Thunar"_s), root + u"/me/Documents"_s);
    EXPECT_EQ(folderFor(root + u"/me/Music - Thunar"_s), root + u"/me/Music"_s);
    EXPECT_EQ(folderFor(u"Notes - Thunar"_s, &error), u"<unknown>"_s);
    // No window: no folder, and nothing wrong.
    EXPECT_EQ(folderFor(QString()), QString());
}

TEST_F(ThunarWindowFixture, AFolderTheBarOpenedIsKnownByName)
{
    const QString far = root + u"/elsewhere/Projects"_s;
    ASSERT_TRUE(QDir().mkpath(far));
    EXPECT_EQ(folderFor(u"Projects - Thunar"_s), u"<unknown>"_s);
    // Sending fails without a bus, yet the window may still show it; the name is placed either way.
    thunar.showFolder(far);
    EXPECT_EQ(folderFor(u"Projects - Thunar"_s), far);
}

// Going to a folder types it into the front window's location entry, one typing at a time: what is
// asked meanwhile waits, and only the latest wish is typed next.
TEST_F(ThunarWindowFixture, GoingElsewhereTypesThePathIntoTheFrontWindowOnceAtATime)
{
    const QString me = root + u"/me"_s;
    title = u"me - Thunar"_s;
    const QString odd = me + u"/Fotos & $(Ü) 'x'"_s;
    EXPECT_TRUE(thunar.showFolder(odd + u"/"_s));
    ASSERT_EQ(typed, QStringList({ u" - Thunar|25+40000|"_s + odd + u"|24+0"_s }));
    EXPECT_TRUE(thunar.showFolder(me + u"/Documents"_s));
    EXPECT_TRUE(thunar.showFolder(me + u"/Downloads"_s));
    EXPECT_EQ(typed.size(), 1);

    typing.takeFirst()(true);
    ASSERT_EQ(typed.size(), 2);
    EXPECT_TRUE(typed.last().contains(u"|"_s + me + u"/Downloads|"_s)) << typed.last().toStdString();
    // It could not be typed (a new window is asked for instead): the next typing may start.
    typing.takeFirst()(false);
    EXPECT_TRUE(thunar.showFolder(me));
    EXPECT_EQ(typed.size(), 3);

    // No window of Thunar's: nothing is typed.
    typing.clear();
    title.clear();
    thunar.showFolder(me + u"/Documents"_s);
    EXPECT_EQ(typed.size(), 3);
}

// Files dropped on a task button or pin reach the application as its arguments: only absolute
// paths of this machine, never something it would read as an option.
#include "main/bar/buttons/button_drag.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

TEST(FileDrop, DroppedFilesAreAbsoluteLocalPathsOnly)
{
    struct Case {
        const char* url;
        const char* path; // nullptr: dropped
    };
    const Case cases[] = {
        { "file:///home/ann/notes.txt", "/home/ann/notes.txt" },
        { "file:///home/ann/a%20b.txt", "/home/ann/a b.txt" },
        { "file://localhost/tmp/x", "/tmp/x" },
        { "file:///tmp/../etc/hosts", "/etc/hosts" },
        { "file:-e", nullptr },
        { "file:--version", nullptr },
        { "file:relative/notes.txt", nullptr },
        { "file://otherhost/share/x", nullptr },
        { "https://example.com/x", nullptr },
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setUrls({ QUrl(QString::fromUtf8(c.url)) });
        const QStringList expected = c.path ? QStringList { QString::fromUtf8(c.path) } : QStringList {};
        EXPECT_EQ(FileDrop::files(&data), expected) << c.url;
    }
}

#pragma once

#include <QDir>
#include <QString>

// The user's own folders the desktop names (its Documents may be called Dokumente, say). Answered
// at once: nothing that is not a regular file is waited on.
class UserFolders {
public:
    enum class Kind { desktop, documents, downloads, pictures, music, videos };

    virtual ~UserFolders() = default;
    // The folder of that kind, absolute; it may not exist.
    virtual QString path(Kind kind) const = 0;

    // Where a folder of that kind is when the desktop names none: in the home folder, under the
    // usual English name.
    static QString standardName(Kind kind)
    {
        switch (kind) {
        case Kind::desktop:
            return QStringLiteral("Desktop");
        case Kind::documents:
            return QStringLiteral("Documents");
        case Kind::downloads:
            return QStringLiteral("Downloads");
        case Kind::pictures:
            return QStringLiteral("Pictures");
        case Kind::music:
            return QStringLiteral("Music");
        case Kind::videos:
            return QStringLiteral("Videos");
        }
        return {};
    }

    // The folder of that kind from folders, else the home folder's of its standard name.
    static QString of(const UserFolders* folders, Kind kind)
    {
        return folders ? folders->path(kind) : QDir::homePath() + u'/' + standardName(kind);
    }
};

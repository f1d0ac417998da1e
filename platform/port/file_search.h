#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A file of the user's as a search finds it. lastUsed is invalid when nobody knows.
struct FoundFile {
    QString path;
    QDateTime lastUsed;
    friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

// Finding the user's files: by name, and by recent use. Both block the calling thread and are
// meant for a background queue; both are safe from any thread.
class FileSearch {
public:
    virtual ~FileSearch() = default;

    // The user's home folder, without a trailing "/".
    virtual QString home() = 0;

    // Files and folders under the home folder whose name contains text, ignoring case and accents,
    // without applications; most recently used first, at most maxHits.
    virtual QList<FoundFile> byName(const QString& text, int maxHits) = 0;

    // Recently used files that satisfy query, in no particular order, at most maxHits; nothing when
    // the query is not one this port understands. A query is terms separated by spaces, all of
    // which must hold:
    //   days=N        used since the start of the day N days ago
    //   app=NAME      used by the application NAME (its file name or display name, ignoring case)
    //   -apps         no applications
    //   -executables  no executable files
    //   type=MIME     (one or more, with ext=) of one of these MIME types or named with one of the
    //   ext=EXT       extensions (without the dot, case ignored)
    virtual std::optional<QList<FoundFile>> recent(const QString& query, int maxHits) = 0;
};

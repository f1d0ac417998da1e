#pragma once

#include "platform/port/file_search.h"
#include "platform/port/url_opener.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>

// The user's files on Linux. Names come from the plocate database when plocate is installed (run
// with an argument list, its answer limited to the home folder and to a deadline), else from an
// index of the home folder made by a bounded walk and kept for a while. Recent use comes from the
// XDG recently-used list ($XDG_DATA_HOME/recently-used.xbel).
class LinuxFileSearch final : public FileSearch {
public:
    // home: the user's home folder; locate: the plocate program, empty for none; recentList: the
    // recently-used list.
    LinuxFileSearch(const QString& home, const QString& locate, const QString& recentList);
    // The current user's, with plocate when it is on PATH.
    LinuxFileSearch();

    QString home() override { return m_home; }
    QList<FoundFile> byName(const QString& text, int maxHits) override;
    std::optional<QList<FoundFile>> recent(const QString& query, int maxHits) override;

    // The walk visits at most this many entries and this many levels below the home folder.
    static constexpr int walkLimit = 200000;
    static constexpr int walkDepth = 16;
    // plocate is stopped when it has not finished by then.
    static constexpr int locateDeadlineMs = 2000;
    // A walk's index serves later searches this long.
    static constexpr int indexLifetimeMs = 30000;

private:
    struct Entry {
        QString path;
        QString key; // the name without case and accents
    };
    struct Used {
        QString path;
        QDateTime when;
        QString mime;
        QStringList apps; // application names and programs, lower case
    };

    QStringList locate(const QString& text, int maxHits);
    QStringList walkMatches(const QString& key, int maxHits);
    void rebuildIndex();
    QList<Used> readRecentList() const;

    QString m_home;
    QString m_locate;
    QString m_recentList;
    QMutex m_indexLock;
    QList<Entry> m_index;
    QElapsedTimer m_indexAge;
};

// Web addresses through the desktop's URL handler (xdg-open, started with an argument list).
class LinuxUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QString& url) override;
};

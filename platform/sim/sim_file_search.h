#pragma once

#include "platform/port/file_search.h"
#include "platform/port/url_opener.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

// The user's files on the simulated desktop: each search answers what the test set for its exact
// text (nothing else is found). The home folder is "/Users/someone" unless set.
class SimFileSearch final : public FileSearch {
public:
    QString home() override;
    QList<FoundFile> byName(const QString& text, int maxHits) override;
    std::optional<QList<FoundFile>> recent(const QString& query, int maxHits) override;

    void setHome(const QString& home);
    void setByName(const QString& text, const QList<FoundFile>& files);
    // A query without an answer is one the port does not understand.
    void setRecent(const QString& query, const QList<FoundFile>& files);
    // The texts byName() was asked for, in order.
    QStringList askedByName() const;

private:
    mutable QMutex m_lock;
    QString m_home = QStringLiteral("/Users/someone");
    QHash<QString, QList<FoundFile>> m_byName;
    QHash<QString, QList<FoundFile>> m_recent;
    QStringList m_asked;
};

// The simulated desktop's browser: it keeps the addresses it was asked to open.
class SimUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QString& url) override
    {
        if (!m_canOpen) {
            return false;
        }
        m_opened.append(url);
        return true;
    }
    const QStringList& opened() const { return m_opened; }
    // Whether there is a program to open addresses with (false: as with no opener on PATH).
    void setCanOpen(bool can) { m_canOpen = can; }

private:
    QStringList m_opened;
    bool m_canOpen = true;
};

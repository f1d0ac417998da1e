#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A search for recently used documents: of any of the types, or named with any of the extensions
// (case ignored), used in the last `days` days.
struct RecentQuery {
    QStringList types;
    QStringList extensions;
    int days = 60;
    // The query as text, one clause per type and extension; also what results are cached under.
    QString text() const;
};

// The Start menu's file search. Here only its recent-documents query, answered from the
// desktop's recently-used list (read at once: it is a local file, so nothing waits on a search).
namespace Spot {
// The matching documents in the home folder that the search shows the user (none below a folder
// whose name starts with "."), newest first, at most limit of them.
QStringList recent(const RecentQuery& query, int limit);
} // namespace Spot

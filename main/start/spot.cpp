/*
 * Answers a recent-documents query from the desktop's recently-used list. recent() filters the
 * entries by age, place and type, sorts what is left and cuts it to the limit, while text() writes
 * the same query as a string without running it.
 */
#include "main/start/spot.h"

#include "platform/port/platform.h"
#include "platform/port/recent_documents.h"
#include "platform/port/scheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

// For type application/pdf, extension pdf and 60 days: (kMDItemContentType == "application/pdf" ||
// kMDItemFSName == "*.pdf"c) && kMDItemLastUsedDate >= $time.today(-60).
QString RecentQuery::text() const
{
    QStringList clauses;
    for (const QString& t : types) {
        clauses.append(QStringLiteral("kMDItemContentType == \"%1\"").arg(t));
    }
    for (const QString& e : extensions) {
        clauses.append(QStringLiteral("kMDItemFSName == \"*.%1\"c").arg(e));
    }
    return QStringLiteral("(") + clauses.join(QStringLiteral(" || "))
        + QStringLiteral(") && kMDItemLastUsedDate >= $time.today(-%1)").arg(days);
}

namespace {

// The search's scope: inside the home folder, not in its Library, nothing under a dot folder.
bool inScope(const QString& path, const QString& home)
{
    // The added slash keeps a sibling such as /home/annex out of /home/ann.
    if (!path.startsWith(home + QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = path.mid(home.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.first() == QLatin1String("Library")) {
        return false;
    }
    return std::none_of(
        parts.begin(), parts.end(), [](const QString& p) { return p.startsWith(QLatin1Char('.')); });
}

// A type match is enough; an entry without a type, or with another one, can still match by its
// name.
bool matches(const RecentDocument& doc, const RecentQuery& query)
{
    if (!doc.mimeType.isEmpty() && query.types.contains(doc.mimeType)) {
        return true;
    }
    const QString name = QFileInfo(doc.path).fileName();
    return std::any_of(query.extensions.begin(), query.extensions.end(),
        [&name](const QString& e) { return name.endsWith(QLatin1Char('.') + e, Qt::CaseInsensitive); });
}

} // namespace

namespace Spot {

QStringList recent(const RecentQuery& query, int limit)
{
    if (!hasPlatform() || !platform().recentDocuments || limit <= 0) {
        return {};
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    const QDateTime now = platform().scheduler->currentDateTime();
    // Counts whole days from midnight: at 15:00 on the 10th, two days reach back to 00:00 on the
    // 8th.
    const QDateTime since = QDateTime(now.date().addDays(-query.days), QTime(0, 0), now.timeSpec());
    QList<RecentDocument> found;
    for (const RecentDocument& doc : platform().recentDocuments->recentDocuments()) {
        if (doc.lastUsed.isValid() && doc.lastUsed >= since && inScope(doc.path, home)
            && matches(doc, query)) {
            found.append(doc);
        }
    }
    std::stable_sort(found.begin(), found.end(),
        [](const RecentDocument& a, const RecentDocument& b) { return a.lastUsed > b.lastUsed; });
    QStringList out;
    for (const RecentDocument& doc : std::as_const(found)) {
        // After the sort a path's first entry is its newest, so later duplicates are dropped and
        // do not count towards the limit.
        if (!out.contains(doc.path)) {
            out.append(doc.path);
        }
        if (out.size() == limit) {
            break;
        }
    }
    return out;
}

} // namespace Spot

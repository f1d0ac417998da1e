#pragma once

#include "main/core/spot.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QMenu;
struct DocumentTypes;

// A search for recently used documents: of any of the types, or named with any of the extensions
// (case ignored), used in the last `days` days.
struct RecentQuery {
    QStringList types;
    QStringList extensions;
    int days = 60;
    // The query in the terms of the file search (FileSearch::recent).
    QString text() const;
};

// Jump lists: an application's recently used documents at the top of its bar button's menu, each
// opening in that application.
namespace JumpList {

constexpr int maxFiles = 10;
constexpr int maxClauses = 40;

// Types that say nothing about an application; never searched for.
const QSet<QString>& generic();
// A type or extension may reach a query: not empty, only letters, marks and digits of any script
// and ".", "_", "-". A MIME type is two such names around one "/", "+" allowed as well.
bool usableExtension(const QString& extension);
bool usableType(const QString& type);
// The query for what an application declares; none when nothing usable is left.
std::optional<RecentQuery> query(const DocumentTypes& declared);
// The application's recent documents, newest first, at most maxFiles, as the last search found
// them; fresh as in Spot::recent.
QStringList recentFiles(
    const QString& appPath, const QObject* context = nullptr, SpotCache::Fresh fresh = {});
// Puts the jump list at the top of the menu (nothing when the setting is off or there are no
// recent files).
void add(QMenu* menu, const QString& appPath);

} // namespace JumpList

// Opens a jump list's document in the application the list belongs to.
class Opener {
public:
    static Opener& shared();
    void open(const QString& file, const QString& appPath);
};

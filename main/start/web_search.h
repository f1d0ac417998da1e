#pragma once

#include "main/core/spot.h"

#include <QList>
#include <QString>

// The web-search engines of the Start menu; the setting searchEngine holds the chosen index.
namespace WebSearch {
struct Engine {
    QString name;
    QString url; // the search address up to and with the query key; the encoded text follows
};
// Google, Bing, DuckDuckGo, in this order.
const QList<Engine>& engines();
// The chosen engine: the setting limited to 0...2.
const Engine& engine();
// The address of a search for text with the chosen engine: the text percent-encoded as a query,
// "&" and "+" as well.
QString address(const QString& text);
// Opens that address in the default browser; nothing when it is no valid address.
bool open(const QString& text);
} // namespace WebSearch

// Files the user used in the last seven days.
namespace RecentFiles {
inline const QString query = QStringLiteral("days=7 -apps -executables");
// Up to 10 paths, most recently used first, as the last search found them; fresh as in Spot::recent.
QStringList list(const QObject* context = nullptr, SpotCache::Fresh fresh = {});
} // namespace RecentFiles

/*
 * Builds the address of a web search with the chosen engine and hands it to the platform's URL
 * opener, and lists recently used files through Spot.
 */
#include "main/start/web_search.h"

#include "main/core/settings.h"
#include "main/core/spot.h"
#include "platform/port/platform.h"
#include "platform/port/url_opener.h"

#include <QUrl>

const QList<WebSearch::Engine>& WebSearch::engines()
{
    static const QList<Engine> list {
        { QStringLiteral("Google"), QStringLiteral("https://www.google.com/search?q=") },
        { QStringLiteral("Bing"), QStringLiteral("https://www.bing.com/search?q=") },
        { QStringLiteral("DuckDuckGo"), QStringLiteral("https://duckduckgo.com/?q=") },
    };
    return list;
}

const WebSearch::Engine& WebSearch::engine()
{
    // A setting outside the range goes to the nearest end: -1 gives index 0, 7 gives index 2. The
    // upper limit is the last index of engines() and has to change with that list.
    return engines()[qBound(0, Settings::searchEngine(), 2)];
}

QString WebSearch::address(const QString& text)
{
    // The query set leaves "&" and "+" alone, but a search engine reads them as separators.
    QString query = QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,-./:;=?@_~"));
    // Replaced after the encoding, so that the new "%" is not encoded again: "a+b&c" ends as
    // "a%2Bb%26c".
    query.replace(u'&', QStringLiteral("%26"));
    query.replace(u'+', QStringLiteral("%2B"));
    return engine().url + query;
}

bool WebSearch::open(const QString& text)
{
    const QString url = address(text);
    if (!QUrl(url, QUrl::StrictMode).isValid() || !hasPlatform() || !platform().urlOpener) {
        return false;
    }
    return platform().urlOpener->openUrl(url);
}

QStringList RecentFiles::list(const QObject* context, SpotCache::Fresh fresh)
{
    return Spot::recent(query, 10, context, std::move(fresh));
}

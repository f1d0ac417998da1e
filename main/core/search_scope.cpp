/*
 * Judges a path by its text alone, without looking at the disk, and checks that rule against a
 * fixed table of example paths.
 */
#include "main/core/search_scope.h"

#include <QStringList>

#include <cstdio>

bool SearchScope::isPersonal(const QString& path, const QString& home)
{
    // The added slash makes the match end at a folder boundary, so "/Users/someone2/.x" is not
    // taken as inside "/Users/someone". Home must come without a trailing slash, or nothing below
    // it would match.
    const QString prefix = home + u'/';
    if (!path.startsWith(prefix)) {
        return true;
    }
    // Empty parts are dropped so that a doubled slash, as in home + "//Library", still leaves
    // "Library" first.
    const QStringList parts = path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    // Only the first part counts, in exact case: Documents/Library/report.pdf stays shown.
    if (!parts.isEmpty() && parts.first() == QLatin1String("Library")) {
        return false;
    }
    for (const QString& part : parts) {
        if (part.startsWith(u'.')) {
            return false;
        }
    }
    return true;
}

bool SearchScope::selfTest()
{
    struct Case {
        const char* path;
        bool shown;
    };
    static const Case cases[] = {
        { "/Users/someone/Documents/Itinerary.rtf", true },
        { "/Users/someone/Desktop/Lisbon trip", true },
        // The self-test's cases are the design's own, macOS paths included (a home folder's Library).
        { "/Users/someone/Library/Containers/com.apple.weather/Data", false },
        { "/Users/someone/Library/Application Support/Google/Chrome/Default", false },
        { "/Users/someone/.config/app/settings.json", false },
        { "/Users/someone/Documents/.git/HEAD", false },
        { "/Users/someone/Documents/Library notes.txt", true },
        { "/Users/someone/Documents/Library/report.pdf", true },
        { "/Applications/Safari.app", true },
    };
    const QString home = QStringLiteral("/Users/someone");
    bool allPass = true;
    for (const Case& c : cases) {
        // A failure does not end the loop, so one run prints every failing case.
        if (isPersonal(QString::fromUtf8(c.path), home) != c.shown) {
            allPass = false;
            std::printf("FAIL %s: expected %s\n", c.path, c.shown ? "shown" : "hidden");
        }
    }
    if (allPass) {
        std::printf("search scope: all %d cases pass\n", int(std::size(cases)));
    } else {
        std::fputs("search scope: failed\n", stdout);
    }
    std::fflush(stdout);
    return allPass;
}

/*
 * Reads recently used files from an XBEL list and the document types of an application from its
 * desktop entry. The two readers are independent and keep nothing between calls: each opens its
 * file anew, scans it once from start to end and returns an empty result when it cannot be opened.
 */
#include "linux_recent_documents.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTextStream>
#include <QUrl>
#include <QXmlStreamReader>

QString LinuxRecentDocuments::listPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path in the variable is treated as if it were unset.
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/recently-used.xbel");
}

QList<RecentDocument> LinuxRecentDocuments::recentDocuments()
{
    QList<RecentDocument> out;
    QFile file(listPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    QXmlStreamReader xml(&file);
    bool inBookmark = false;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("bookmark")) {
            const QXmlStreamAttributes a = xml.attributes();
            const QUrl url(a.value(QLatin1String("href")).toString());
            // This flag guards the mime-type branch below: while it is set, out.last() exists and
            // is this bookmark's document. Without it, the type of a web link would land on the
            // document before it, or on an empty list.
            inBookmark = url.isLocalFile();
            if (!inBookmark) {
                continue;
            }
            RecentDocument doc;
            doc.path = QDir::cleanPath(url.toLocalFile());
            // The latest of the times the list keeps.
            for (const char* field : { "modified", "visited", "added" }) {
                // A missing or unreadable attribute gives an invalid time and is passed over. With
                // modified 10:00, visited 12:00 and added 09:00 on one day, 12:00 is kept; with
                // none readable, lastUsed stays invalid.
                const QDateTime t
                    = QDateTime::fromString(a.value(QLatin1String(field)).toString(), Qt::ISODateWithMs);
                if (t.isValid() && (!doc.lastUsed.isValid() || t > doc.lastUsed)) {
                    doc.lastUsed = t;
                }
            }
            out.append(doc);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("bookmark")) {
            inBookmark = false;
        } else if (inBookmark && xml.isStartElement() && xml.name() == QLatin1String("mime-type")) {
            out.last().mimeType = xml.attributes().value(QLatin1String("type")).toString();
        }
    }
    return out;
}

DocumentTypes LinuxRecentDocuments::documentTypes(const QString& appPath)
{
    DocumentTypes out;
    QFile file(appPath);
    if (!appPath.endsWith(QLatin1String(".desktop")) || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return out;
    }
    QTextStream in(&file);
    bool mainGroup = false;
    QStringList types;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group heading turns this off, so keys of later groups are not taken for
            // the application's own.
            mainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QLatin1String("MimeType"))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The exact comparison turns away longer keys that merely begin with MimeType, and the
            // trimming allows spaces before "=".
            if (eq > 0 && line.left(eq).trimmed() == QLatin1String("MimeType")) {
                // "text/plain;image/png;" gives two types, as the empty part after the last
                // semicolon is skipped. A repeated key replaces the earlier list.
                types = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            }
        }
    }
    QMimeDatabase mime;
    for (QString type : std::as_const(types)) {
        type = type.trimmed();
        out.types.append(type);
        // A type the database does not know stays in types but adds no extensions. Types that
        // share a suffix each add it, so extensions may hold duplicates.
        const QMimeType known = mime.mimeTypeForName(type);
        if (known.isValid()) {
            out.extensions.append(known.suffixes());
        }
    }
    return out;
}

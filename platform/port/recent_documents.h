#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A document the user opened lately, as the desktop's recently-used list records it.
struct RecentDocument {
    QString path; // absolute
    QString mimeType; // may be empty
    QDateTime lastUsed; // invalid when not known
};

// The kinds of document an application says it opens.
struct DocumentTypes {
    QStringList types; // MIME types
    QStringList extensions; // without the dot
};

// The desktop's memory of used documents and what applications declare they open.
class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    // Every recorded document, in no particular order; empty when the list cannot be read.
    virtual QList<RecentDocument> recentDocuments() = 0;
    // What the application at appPath (as the workspace names it) declares; empty when unknown.
    virtual DocumentTypes documentTypes(const QString& appPath) = 0;
};

#pragma once

#include <QString>
#include <QStringList>

// The kinds of document an application says it opens.
struct DocumentTypes {
    QStringList types; // MIME types
    QStringList extensions; // without the dot
};

// What applications declare they open.
class AppDocumentTypes {
public:
    virtual ~AppDocumentTypes() = default;
    // What the application at appPath (as the workspace names it) declares; empty when unknown.
    virtual DocumentTypes documentTypes(const QString& appPath) = 0;
};

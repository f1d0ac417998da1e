#pragma once

#include "platform/port/recent_documents.h"

// Recent documents from the XDG recently-used list ($XDG_DATA_HOME/recently-used.xbel, else
// ~/.local/share/recently-used.xbel); an application's types from its desktop entry's MimeType=,
// their extensions from the shared MIME database. A malformed list yields the entries read before
// the fault.
class LinuxRecentDocuments final : public RecentDocuments {
public:
    QList<RecentDocument> recentDocuments() override;
    DocumentTypes documentTypes(const QString& appPath) override;

    static QString listPath();
};

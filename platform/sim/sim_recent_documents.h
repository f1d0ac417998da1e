#pragma once

#include "platform/port/recent_documents.h"

#include <QHash>

// Recent documents and declared types a test sets.
class SimRecentDocuments final : public RecentDocuments {
public:
    QList<RecentDocument> recentDocuments() override { return documents; }
    DocumentTypes documentTypes(const QString& appPath) override { return types.value(appPath); }

    QList<RecentDocument> documents;
    QHash<QString, DocumentTypes> types;
};

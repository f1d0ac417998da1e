#pragma once

#include "platform/port/app_document_types.h"

#include <QHash>

// Declared document types a test sets.
class SimAppDocumentTypes final : public AppDocumentTypes {
public:
    DocumentTypes documentTypes(const QString& appPath) override { return types.value(appPath); }

    QHash<QString, DocumentTypes> types;
};

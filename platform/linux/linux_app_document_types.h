#pragma once

#include "platform/port/app_document_types.h"

// An application's types from its desktop entry's MimeType=, their extensions from the shared MIME
// database.
class LinuxAppDocumentTypes final : public AppDocumentTypes {
public:
    DocumentTypes documentTypes(const QString& appPath) override;
};

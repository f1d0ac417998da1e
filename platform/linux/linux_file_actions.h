#pragma once

#include "platform/port/file_actions.h"

// Files and folders through the desktop's own handlers: the default application of a file, the
// file manager over D-Bus (org.freedesktop.FileManager1) for revealing, and a desktop entry (or an
// executable) for opening documents with a chosen application. No shell is involved: paths are
// passed as arguments, never as command text.
class LinuxFileActions final : public FileActions {
public:
    bool open(const QString& path) override;
    bool openWith(const QStringList& paths, const QString& appPath) override;
    bool reveal(const QString& path) override;
    bool run(const QStringList& words) override;
};

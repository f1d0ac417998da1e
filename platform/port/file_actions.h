#pragma once

#include <QString>
#include <QStringList>

// What the shell asks of the file manager and the application launcher for files and folders.
// Paths are absolute.
class FileActions {
public:
    virtual ~FileActions() = default;
    // Opens a document with its default application, a folder in the file manager. False when
    // nothing could be asked to open it.
    virtual bool open(const QString& path) = 0;
    // Opens the documents with the application at appPath (as AppCatalogue names it).
    virtual bool openWith(const QStringList& paths, const QString& appPath) = 0;
    // Shows the item selected in a file-manager window.
    virtual bool reveal(const QString& path) = 0;
    // Starts the program named by the first word (found on PATH, or a path) with the other words as
    // its arguments, as they are: no shell reads them. False when there is no such program.
    virtual bool run(const QStringList& words) = 0;
};

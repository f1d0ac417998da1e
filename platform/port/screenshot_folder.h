#pragma once

#include <QString>

#include <functional>
#include <optional>

using FolderWatchId = quint64;

// Where the system saves screenshots, and a watch on a folder's entries.
class ScreenshotFolder {
public:
    virtual ~ScreenshotFolder() = default;
    // The folder screenshots are saved in now (it may not exist).
    virtual QString path() const = 0;
    // Calls changed on the main queue whenever entries of the folder are added, removed or written.
    // Nothing when the folder cannot be watched (missing, unreadable).
    virtual std::optional<FolderWatchId> watch(const QString& folder, std::function<void()> changed) = 0;
    // Calls changed on the main queue when path() may name another folder: the files it is read
    // from were written. Nothing where they cannot be watched; the caller then asks again from time
    // to time. cancel() ends it.
    virtual std::optional<FolderWatchId> watchChoice(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return std::nullopt;
    }
    // False once the watched folder has gone (removed or renamed): the watch will never fire again.
    virtual bool isWatching(FolderWatchId id) const = 0;
    virtual void cancel(FolderWatchId id) = 0;
    // Whether the system marked the file as a screen capture (whatever its name).
    virtual bool isScreenCapture(const QString& file) const = 0;
};

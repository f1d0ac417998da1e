#pragma once

#include "platform/port/screenshot_folder.h"

#include <QHash>

class QFileSystemWatcher;

// The screenshot folder on Linux: the text under "location" in the defaults domain
// "com.apple.screencapture" (${XDG_CONFIG_HOME:-~/.config}/malvory/com.apple.screencapture.plist),
// with a leading "~" expanded, else ~/Desktop. Folders are watched with inotify through Qt; files
// carry the screen-capture mark as the extended attribute "user.com.apple.metadata:kMDItemIsScreenCapture".
class LinuxScreenshotFolder final : public ScreenshotFolder {
public:
    // configFile: the domain's file; empty for the usual place.
    explicit LinuxScreenshotFolder(const QString& configFile = {});
    ~LinuxScreenshotFolder() override;

    QString path() const override;
    std::optional<FolderWatchId> watch(const QString& folder, std::function<void()> changed) override;
    // The domain's file and user-dirs.dirs, each with the nearest folder above it that exists (a
    // file put in place, or one made where there was none).
    std::optional<FolderWatchId> watchChoice(std::function<void()> changed) override;
    bool isWatching(FolderWatchId id) const override;
    void cancel(FolderWatchId id) override;
    bool isScreenCapture(const QString& file) const override;

private:
    QString m_configFile;
    QHash<FolderWatchId, QFileSystemWatcher*> m_watches;
    FolderWatchId m_next = 1;
};

#pragma once

#include "platform/port/scheduler.h"
#include "platform/port/screenshot_folder.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Clipboard;

// Puts every new screenshot on the clipboard once the file is complete, optionally as a smaller
// copy: watches the folder the system saves screenshots in, and follows it when it moves.
class ScreenshotCopier {
public:
    static constexpr double recheckInterval = 5;
    static constexpr double sizeCheckDelay = 0.25;
    static constexpr int maxTries = 20;
    // A screenshot is read whole, once, through the reader of regular files: a FIFO or a device
    // in the folder is passed over, and so is a file larger than any screenshot.
    static constexpr qint64 maxShotBytes = qint64(64) << 20;

    static ScreenshotCopier& shared();

    ScreenshotCopier(ScreenshotFolder& folders, Clipboard& clipboard, Scheduler& scheduler);
    ~ScreenshotCopier();
    ScreenshotCopier(const ScreenshotCopier&) = delete;
    ScreenshotCopier& operator=(const ScreenshotCopier&) = delete;

    void start();
    // Whether the folder is looked at every recheckInterval: only while it or the choice of it
    // cannot be watched. A missing folder is waited for by a watch on the nearest folder above it.
    bool polls() const { return m_timer.has_value(); }

    // The folder watched now, and whether the watch is alive.
    QString folder() const { return m_folder; }
    bool watching() const;
    // Screenshot names in the watched folder, by name.
    QStringList currentShots() const;
    // Reacts to a change of the folder: copies the last new screenshot.
    void check();

    // The picture at 72 dots per inch, as JPEG, PNG and TIFF (those that could be made, in that
    // order); nothing when the file cannot be read or no JPEG could be made.
    static std::optional<QList<QPair<QString, QByteArray>>> shrunk(const QString& path);
    static std::optional<QList<QPair<QString, QByteArray>>> shrunk(const QByteArray& file);
    // Whether an image file has been written to its end (PNG and JPEG carry an end mark; other
    // kinds count as complete).
    static bool isComplete(const QByteArray& file);

private:
    void watch(const QString& folder);
    // Follows the folder's choice: another folder, or the missing one made.
    void recheck();
    void pollWhileBlind();
    // While the folder is missing: the nearest folder above it that exists is watched, since the
    // kernel tells of a folder only once it is there.
    void waitForFolder();
    void copyWhenReady(const QString& path, int tries);
    void copy(const QByteArray& file);

    ScreenshotFolder& m_folders;
    Clipboard& m_clipboard;
    Scheduler& m_scheduler;
    std::optional<FolderWatchId> m_watch;
    QSet<QString> m_known;
    QString m_folder;
    std::optional<TimerId> m_timer;
    std::optional<FolderWatchId> m_choiceWatch;
    std::optional<FolderWatchId> m_aboveWatch;
    QString m_above; // the folder m_aboveWatch is on
    bool m_started = false;
    std::shared_ptr<ScreenshotCopier*> m_self;
};

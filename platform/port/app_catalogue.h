#pragma once

#include "platform/port/observers.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The installed applications. On macOS an application is a bundle folder ending in ".app"; here a
// backend decides what an application is (the simulated desktop keeps ".app" folders, a Linux
// catalogue .desktop entries), and callers ask it rather than look at a path's extension.
struct InstalledApp {
    QString path; // what a pin stores and what launching takes
    QString name;
    QString bundleIdentifier;
    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

class AppCatalogue {
public:
    virtual ~AppCatalogue() = default;
    // Sorted by name, ignoring case; one entry per file name.
    virtual QList<InstalledApp> installedApplications() = 0;
    virtual bool isApplication(const QString& path) = 0;
    virtual std::optional<InstalledApp> application(const QString& path) = 0;
    virtual QImage icon(const QString& path) = 0;
    // Starts the application, or brings it forward when it runs. False when it could not be started.
    virtual bool launch(const QString& path) = 0;
    // Where the catalogue is read in the background or follows installs: changed runs on the main
    // thread, from the event loop, after what the calls above answer has changed (the first read
    // arrived, an application was installed or removed), until removeObserver. Elsewhere nothing:
    // the list changes only when the caller asks again.
    virtual std::optional<ObserverId> observeChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return std::nullopt;
    }
    virtual void removeObserver(ObserverId id) { Q_UNUSED(id); }
};

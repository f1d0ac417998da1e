#pragma once

#include <QImage>
#include <QList>
#include <QString>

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
};

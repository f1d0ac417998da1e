#pragma once

#include "platform/port/app_catalogue.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <map>
#include <memory>

class SimWorld;

// The installed applications of the simulated desktop: ".app" paths (under /Applications and the
// like) with a name and bundle identifier. A path ending in ".app" that exists as a folder is an
// application too, named after its file. launch() starts a world application for an entry (or
// brings the running one forward).
class SimAppCatalogue final : public AppCatalogue {
public:
    explicit SimAppCatalogue(std::shared_ptr<SimWorld> world);

    QList<InstalledApp> installedApplications() override;
    bool isApplication(const QString& path) override;
    std::optional<InstalledApp> application(const QString& path) override;
    QImage icon(const QString& path) override;
    bool launch(const QString& path) override;
    std::optional<ObserverId> observeChanges(std::function<void()> changed) override;
    void removeObserver(ObserverId id) override;

    // As a catalogue read in the background: from readLater() on, nothing is installed as far as
    // the callers can tell, until arrive() takes the read in and tells the observers.
    void readLater();
    void arrive();
    int observerCount() const { return int(m_observers.size()); }

    void add(const InstalledApp& app, const QImage& icon = {});
    void remove(const QString& path);
    // launch(path) fails (the application is damaged, say).
    void setLaunchFails(const QString& path, bool fails = true);
    QStringList launched() const; // every path launch() was asked for, in order

private:
    std::shared_ptr<SimWorld> m_world;
    QList<InstalledApp> m_apps;
    QHash<QString, QImage> m_icons;
    QSet<QString> m_failing;
    QStringList m_launched;
    bool m_unread = false;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
};

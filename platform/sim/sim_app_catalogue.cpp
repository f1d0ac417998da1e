/*
 * Keeps a list of applications and turns a launch into a running application of the simulated
 * world. Lookups by path go through application(), which launch() and isApplication() rely on, so
 * between readLater() and arrive() launches fail too and the listing is empty. Icons and failure
 * marks are kept by path, apart from the entries.
 */
#include "sim_app_catalogue.h"

#include "sim_world.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Trailing slashes go first, so "/Applications/Mail.app/" gives "Mail.app"; a path without a slash
// is returned whole, since lastIndexOf gives -1 and mid then starts at 0.
QString fileName(const QString& path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

SimAppCatalogue::SimAppCatalogue(std::shared_ptr<SimWorld> world)
    : m_world(std::move(world))
{
}

QList<InstalledApp> SimAppCatalogue::installedApplications()
{
    if (m_unread) {
        return {};
    }
    QList<InstalledApp> out;
    QSet<QString> seen;
    for (const InstalledApp& a : m_apps) {
        // The same file name in two folders is listed once, and the one added first wins;
        // application() still finds both by path.
        if (!seen.contains(fileName(a.path))) {
            seen.insert(fileName(a.path));
            out.append(a);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

bool SimAppCatalogue::isApplication(const QString& path)
{
    return path.endsWith(QLatin1String(".app")) && application(path).has_value();
}

std::optional<InstalledApp> SimAppCatalogue::application(const QString& path)
{
    if (m_unread) {
        return std::nullopt;
    }
    for (const InstalledApp& a : m_apps) {
        if (a.path == path) {
            return a;
        }
    }
    // The fallback for folders that were not added: "/tmp/Foo.app" gets the name "Foo" and an
    // empty bundle identifier, which launch() passes on as none.
    if (path.endsWith(QLatin1String(".app")) && QFileInfo(path).isDir()) {
        QString name = fileName(path);
        name.chop(4);
        return InstalledApp { path, name, QString() };
    }
    return std::nullopt;
}

QImage SimAppCatalogue::icon(const QString& path)
{
    return m_icons.value(path);
}

bool SimAppCatalogue::launch(const QString& path)
{
    // Noted before the checks, so failed launches are in launched() too.
    m_launched.append(path);
    auto app = application(path);
    if (!app || m_failing.contains(path)) {
        return false;
    }
    for (qint32 pid : m_world->apps()) {
        if (m_world->app(pid)->bundlePath == path) {
            m_world->setFrontmost(pid);
            return true;
        }
    }
    SimAppSpec spec;
    spec.name = app->name;
    spec.bundleIdentifier
        = app->bundleIdentifier.isEmpty() ? std::nullopt : std::optional(app->bundleIdentifier);
    spec.bundlePath = path;
    spec.icon = m_icons.value(path);
    m_world->setFrontmost(m_world->addApp(spec));
    return true;
}

void SimAppCatalogue::add(const InstalledApp& app, const QImage& icon)
{
    // Keeps one entry for a path: adding again replaces the entry, moves it to the end and, with a
    // null icon, drops the former icon.
    remove(app.path);
    m_apps.append(app);
    if (!icon.isNull()) {
        m_icons.insert(app.path, icon);
    }
}

void SimAppCatalogue::remove(const QString& path)
{
    m_apps.removeIf([&](const InstalledApp& a) { return a.path == path; });
    m_icons.remove(path);
}

void SimAppCatalogue::setLaunchFails(const QString& path, bool fails)
{
    if (fails) {
        m_failing.insert(path);
    } else {
        m_failing.remove(path);
    }
}

QStringList SimAppCatalogue::launched() const
{
    return m_launched;
}

std::optional<ObserverId> SimAppCatalogue::observeChanges(std::function<void()> changed)
{
    const ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(changed));
    return id;
}

void SimAppCatalogue::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

void SimAppCatalogue::readLater()
{
    m_unread = true;
}

void SimAppCatalogue::arrive()
{
    // Cleared before the calls, so that an observer asking for the list already gets it.
    m_unread = false;
    // A copy: an observer may remove itself or another.
    const auto observers = m_observers;
    for (const auto& [id, changed] : observers) {
        if (m_observers.count(id)) {
            changed();
        }
    }
}

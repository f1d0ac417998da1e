/*
 * Hands work to other desktop programs: a screenshot tool run with a target path, and settings
 * panels or utilities opened through their desktop entries. A capture is either started detached
 * and forgotten or, for mark-up, watched until it ends so that the picture can be opened. The
 * links go from a list of candidate ids to the first one installed, whose path is given to the
 * catalogue to launch; available() and open() share that lookup, so they agree on what counts as
 * installed.
 */
#include "linux_screen_capture.h"

#include "linux_settings_store.h"
#include "platform/plist/plist.h"
#include "platform/plist/regular_file.h"
#include "platform/port/app_catalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

LinuxScreenCapture::LinuxScreenCapture(QString program)
    : m_program(std::move(program))
{
}

QStringList LinuxScreenCapture::arguments(CaptureKind kind, const QString& path)
{
    QStringList args;
    // Both area kinds get "-s" before the path; a full-screen capture gets the path alone.
    if (kind != CaptureKind::FullScreen) {
        args << QStringLiteral("-s");
    }
    // One argument of its own, never through a shell; the tray's paths are absolute, so none
    // begins with "-".
    args << path;
    return args;
}

bool LinuxScreenCapture::start(CaptureKind kind, const QString& path)
{
    if (kind != CaptureKind::AreaThenMarkUp) {
        // The result tells only whether the program could be started, not whether a picture was
        // taken.
        return QProcess::startDetached(m_program, arguments(kind, path));
    }
    // Mark-up: the capture, then the file opened for editing once it exists.
    auto* process = new QProcess;
    // The process has no parent and outlives this call, so the handler releases it once it has
    // finished. The path is captured by value because the caller's string may be gone by then. The
    // signal needs a running event loop.
    QObject::connect(
        process, &QProcess::finished, process, [process, path](int code, QProcess::ExitStatus status) {
            // A capture that crashed, reported failure or left no file opens nothing.
            if (status == QProcess::NormalExit && code == 0 && QFile::exists(path)) {
                QProcess::startDetached(QStringLiteral("xdg-open"), { path });
            }
            process->deleteLater();
        });
    process->start(m_program, arguments(kind, path));
    return true;
}

QString LinuxScreenCapture::defaultFolder()
{
    // Each step from here to the location may fail (no file, not a plist, no such key, not a
    // string), and each failure falls through to the desktop folder below.
    const RegularFileRead file
        = readRegularFile(LinuxSettingsStore::pathFor(QStringLiteral("com.apple.screencapture")), 1 << 20);
    if (file.outcome == RegularFileRead::Outcome::Read) {
        if (auto root = plist::readXml(file.bytes)) {
            if (auto dict = root->asDict()) {
                if (auto location = plist::find(*dict, QStringLiteral("location"))) {
                    QString folder = location->asString().value_or(QString());
                    if (folder.startsWith(QLatin1Char('~'))) {
                        // "~/Shots" becomes the home folder followed by "/Shots", since nothing
                        // else expands the tilde here.
                        folder = QDir::homePath() + folder.mid(1);
                    }
                    if (!folder.isEmpty()) {
                        // Returned as configured, without checking that the folder exists.
                        return folder;
                    }
                }
            }
        }
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : desktop;
}

LinuxSystemLinks::LinuxSystemLinks(AppCatalogue* catalogue)
    : m_catalogue(catalogue)
{
}

// The order is the order of preference, because entry() stops at the first id that is installed.
// The ids are written without ".desktop", which entry() adds.
QStringList LinuxSystemLinks::candidates(SystemLink link)
{
    switch (link) {
    case SystemLink::NetworkSettings:
        return { "nm-connection-editor", "gnome-network-panel", "org.gnome.Settings" };
    case SystemLink::BatterySettings:
        return { "xfce4-power-manager-settings", "gnome-power-panel", "org.gnome.PowerStats" };
    case SystemLink::Bluetooth:
        return { "blueman-manager", "gnome-bluetooth-panel" };
    case SystemLink::Focus:
        // With no candidates, available() and open() are false for this link on every system.
        return {};
    case SystemLink::NightShift:
        return { "redshift-gtk", "gnome-display-panel" };
    case SystemLink::ScreenshotTool:
        return { "org.gnome.Screenshot", "org.flameshot.Flameshot", "xfce4-screenshooter",
            "org.kde.spectacle" };
    case SystemLink::Weather:
        return { "org.gnome.Weather" };
    case SystemLink::Calendar:
        return { "org.gnome.Calendar", "org.kde.korganizer" };
    case SystemLink::TaskManager:
        return { "gnome-system-monitor", "org.gnome.SystemMonitor", "xfce4-taskmanager", "lxtask",
            "mate-system-monitor" };
    }
    return {};
}

QString LinuxSystemLinks::entry(SystemLink link)
{
    for (const QString& id : candidates(link)) {
        const QString path
            = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop"));
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

bool LinuxSystemLinks::available(SystemLink link)
{
    // Without a catalogue nothing could launch the entry, so the link counts as unavailable even
    // when its program is installed.
    return m_catalogue && !entry(link).isEmpty();
}

bool LinuxSystemLinks::open(SystemLink link)
{
    // Looked up afresh instead of relying on an earlier available(), so a program removed in
    // between gives false.
    const QString path = entry(link);
    return m_catalogue && !path.isEmpty() && m_catalogue->launch(path);
}

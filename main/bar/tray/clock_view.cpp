/*
 * Shows the time as a label and remakes its text only when something it depends on has changed.
 * Each text is tagged with the settings it was made for, the minute it covers and a stamp of the
 * time zone file, and a refresh compares all three before it formats. One process-wide watcher
 * raises the stamp and posts a notification when the zone file changes, so a clock notices at its
 * next refresh. The watcher starts with the first stamp asked for, unless watchZoneFile() was
 * called before.
 */
#include "main/bar/tray/clock_view.h"

#include "main/core/localization.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"

#include "platform/port/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMouseEvent>

#include <algorithm>
#include <map>

namespace {

struct ZoneWatch {
    QFileSystemWatcher* watcher = nullptr;
    QString path;
    QString seen; // the file's link target, size and time: a new zone changes one of them
    // Starts at 1 while a clock's own stamp starts at 0, so the two differ before the first text.
    quint64 stamp = 1;
};

ZoneWatch& zoneWatch()
{
    static ZoneWatch watch;
    return watch;
}

QString zoneFileState(const QString& path)
{
    // For a link, size and time are those of the file it points to. A plain file has an empty
    // target, and the other two parts tell the change.
    const QFileInfo info(path);
    return info.symLinkTarget() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString defaultZoneFile()
{
    // A leading colon is allowed in TZ, so ":/opt/zone" is read as the path "/opt/zone". A zone
    // name such as "Europe/Paris" is no path and falls back to /etc/localtime.
    QString tz = qEnvironmentVariable("TZ");
    if (tz.startsWith(QLatin1Char(':'))) {
        tz.remove(0, 1);
    }
    return tz.startsWith(QLatin1Char('/')) ? tz : QStringLiteral("/etc/localtime");
}

} // namespace

void ClockView::watchZoneFile(const QString& path)
{
    ZoneWatch& watch = zoneWatch();
    // A second call replaces the first. The watcher is also the context of the connection below,
    // so deleting it ends that connection.
    delete watch.watcher;
    watch.watcher = new QFileSystemWatcher(QCoreApplication::instance());
    watch.path = path.isEmpty() ? defaultZoneFile() : path;
    watch.seen = zoneFileState(watch.path);
    // Another file counts as a zone change, so texts made under the old one are remade.
    ++watch.stamp;
    // The folder, not the file: a new zone is a new link put in the old one's place.
    watch.watcher->addPath(QFileInfo(watch.path).absolutePath());
    QObject::connect(watch.watcher, &QFileSystemWatcher::directoryChanged, watch.watcher, [] {
        ZoneWatch& w = zoneWatch();
        const QString now = zoneFileState(w.path);
        // The folder also reports changes to its other entries, so the file's state is compared
        // before anything is announced.
        if (now != w.seen) {
            w.seen = now;
            ++w.stamp;
            NotificationCenter::shared().post(ClockView::zoneChanged);
        }
    });
}

quint64 ClockView::zoneStamp()
{
    ZoneWatch& watch = zoneWatch();
    if (!watch.watcher) {
        watchZoneFile();
    }
    return watch.stamp;
}

ClockView::ClockView(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 11px; }"));
    setToolTip(L(QStringLiteral("Click for calendar")));
}

const DateFormatter& ClockView::formatter(const QString& pattern, const std::optional<QTimeZone>& zone)
{
    static std::map<QString, DateFormatter> formatters;
    // Without a zone the part after the bar is empty. Entries of a std::map do not move, so a
    // reference handed out stays valid while more formatters are added.
    const QString key = pattern + QLatin1Char('|') + (zone ? QString::fromUtf8(zone->id()) : QString());
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        found = formatters.emplace(key, DateFormatter(pattern, zone)).first;
    }
    return found->second;
}

bool ClockView::refresh(const Scheduler& clock)
{
    const QString madeFor = madeForNow();
    const qint64 ms = clock.currentMSecsSinceEpoch();
    if (madeFor == m_madeFor && ms >= m_minuteStart && ms < m_minuteEnd && m_zoneStamp == zoneStamp()) {
        return false;
    }
    // Only now the local time, which reads the time zone.
    return refresh(clock.currentDateTime());
}

double ClockView::secondsToChange(const Scheduler& clock) const
{
    // A minute that is already over gives 0, not a negative wait.
    return double(std::max<qint64>(0, m_minuteEnd - clock.currentMSecsSinceEpoch())) / 1000.0;
}

// The settings that shape the text, as one key: "1|" is a small bar without a second zone,
// "0|Asia/Tokyo" a normal one with Tokyo's time.
QString ClockView::madeForNow()
{
    const bool small = Settings::smallBar();
    const QString zoneId = Settings::clockSecondZone() ? Settings::secondZone() : QString();
    return QString::number(small) + QLatin1Char('|') + zoneId;
}

bool ClockView::refresh(const QDateTime& now)
{
    // The text shows minutes: within the minute it was made for, and with the same settings, the
    // bar's beat costs no formatting. Every zone's offset is whole minutes, so the epoch's minutes
    // are every zone's.
    const bool small = Settings::smallBar();
    const QString zoneId = Settings::clockSecondZone() ? Settings::secondZone() : QString();
    const QString madeFor = madeForNow();
    const qint64 ms = now.toMSecsSinceEpoch();
    if (madeFor == m_madeFor && ms >= m_minuteStart && ms < m_minuteEnd && m_zoneStamp == zoneStamp()) {
        return false;
    }
    m_madeFor = madeFor;
    m_zoneStamp = zoneStamp();
    // Rounds down to the minute, also before 1970, where % leaves a negative rest. 125000 has the
    // rest 5000 and starts at 120000; -1 has the rest 59999 and starts at -60000.
    m_minuteStart = ms - (ms % 60000 + 60000) % 60000;
    m_minuteEnd = m_minuteStart + 60000;
    QString shown = formatter(small ? clockPatternSmall : clockPatternNormal, std::nullopt).string(now);
    if (!zoneId.isEmpty()) {
        // An identifier that clockZone() turns down leaves the first time standing alone.
        if (auto zone = clockZone(zoneId)) {
            shown = clockText(shown, zoneLabel(zoneId), formatter(clockPatternSmall, zone).string(now));
        }
    }
    // The minute and stamps were renewed above, so even an unchanged text is not formatted again
    // before the next minute.
    if (text() == shown) {
        return false;
    }
    setText(shown);
    return true;
}

void ClockView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT clicked();
}

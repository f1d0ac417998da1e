#pragma once

#include "main/bar/tray/bar_clock.h"

#include <QLabel>

class Scheduler;

// The bar's clock: time and date (or the time alone on a small bar), with the second zone when set.
// A press asks for the calendar.
class ClockView : public QLabel {
    Q_OBJECT
public:
    explicit ClockView(QWidget* parent);

    // Shows the clock's text for now, as the settings are; true when the text changed.
    bool refresh(const QDateTime& now);
    // The same for the clock's time. Within the minute shown, with the same settings and time
    // zone, no local time is made (making one reads the zone file).
    bool refresh(const Scheduler& clock);
    // Seconds until the text shown may change (the next minute); 0 before the first text.
    double secondsToChange(const Scheduler& clock) const;

    // The file the time zone comes from: TZ's when it names one, else /etc/localtime. Its folder
    // is watched, and a change of the zone shows on the next refresh. Tests name a file of their
    // own; none is the default.
    static void watchZoneFile(const QString& path = {});
    // Posted on the notification centre when the watched zone file changed.
    static inline const QString zoneChanged = QStringLiteral("MalvoryClockZoneChanged");

    // The date formatters, made once per pattern and zone and kept.
    static const DateFormatter& formatter(const QString& pattern, const std::optional<QTimeZone>& zone);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    static QString madeForNow();
    static quint64 zoneStamp();

    // What the text was made for: the settings it depends on, and the minute it shows.
    QString m_madeFor;
    qint64 m_minuteStart = 0;
    qint64 m_minuteEnd = 0; // ms since the epoch; empty range before the first text
    quint64 m_zoneStamp = 0;
};

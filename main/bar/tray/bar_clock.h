#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Date patterns as the clock names them (the platform's date-format patterns: "h:mm a",
// "M/d/yyyy"), formatted in the user's locale and, when given, a time zone.
class DateFormatter {
public:
    DateFormatter(const QString& pattern, const std::optional<QTimeZone>& zone);
    QString string(const QDateTime& moment) const;

private:
    QString m_format; // Qt's form of the pattern
    std::optional<QTimeZone> m_zone;
};

// Clock patterns.
inline const QString clockPatternNormal = QStringLiteral("h:mm a\nM/d/yyyy");
inline const QString clockPatternSmall = QStringLiteral("h:mm a");

// The second zone's short label: "HI" for Pacific/Honolulu, else the identifier's last part with
// "_" as a space, its first three characters upper-cased (America/New_York: NEW).
QString zoneLabel(const QString& identifier);
// A zone the clock accepts: a known, non-empty identifier.
std::optional<QTimeZone> clockZone(const QString& identifier);
// The clock's text: main's first line gains three spaces, the label, a space and the second time.
QString clockText(const QString& main, const QString& label, const QString& second);

#include "main/bar/tray/clock_view.h"

#include "main/core/localization.h"
#include "main/core/settings.h"

#include <QMouseEvent>

#include <map>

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
    const QString key = pattern + QLatin1Char('|') + (zone ? QString::fromUtf8(zone->id()) : QString());
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        found = formatters.emplace(key, DateFormatter(pattern, zone)).first;
    }
    return found->second;
}

bool ClockView::refresh(const QDateTime& now)
{
    // The text shows minutes: within the minute it was made for, and with the same settings, the
    // bar's beat costs no formatting. Every zone's offset is whole minutes, so the epoch's minutes
    // are every zone's.
    const bool small = Settings::smallBar();
    const QString zoneId = Settings::clockSecondZone() ? Settings::secondZone() : QString();
    const QString madeFor = QString::number(small) + QLatin1Char('|') + zoneId;
    const qint64 ms = now.toMSecsSinceEpoch();
    if (madeFor == m_madeFor && ms >= m_minuteStart && ms < m_minuteEnd) {
        return false;
    }
    m_madeFor = madeFor;
    m_minuteStart = ms - (ms % 60000 + 60000) % 60000;
    m_minuteEnd = m_minuteStart + 60000;
    QString shown = formatter(small ? clockPatternSmall : clockPatternNormal, std::nullopt).string(now);
    if (!zoneId.isEmpty()) {
        if (auto zone = clockZone(zoneId)) {
            shown = clockText(shown, zoneLabel(zoneId), formatter(clockPatternSmall, zone).string(now));
        }
    }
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

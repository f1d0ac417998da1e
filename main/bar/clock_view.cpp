/*
 * Shows the time in the bar as a label and reports clicks on it. The caller hands the current time
 * to refresh(), which builds the text, with a second zone's time if set, and returns whether the
 * label changed.
 */
#include "main/bar/clock_view.h"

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
    // Shared by all clocks. References handed out stay valid as the map grows, because std::map
    // never moves its elements.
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
    QString shown
        = formatter(Settings::smallBar() ? clockPatternSmall : clockPatternNormal, std::nullopt).string(now);
    if (Settings::clockSecondZone()) {
        const QString id = Settings::secondZone();
        // An id that yields no zone leaves the local time alone on show.
        if (auto zone = clockZone(id)) {
            shown = clockText(shown, zoneLabel(id), formatter(clockPatternSmall, zone).string(now));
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

#pragma once

#include "main/bar/tray/bar_clock.h"

#include <QLabel>

// The bar's clock: time and date (or the time alone on a small bar), with the second zone when set.
// A press asks for the calendar.
class ClockView : public QLabel {
    Q_OBJECT
public:
    explicit ClockView(QWidget* parent);

    // Shows the clock's text for now, as the settings are; true when the text changed.
    bool refresh(const QDateTime& now);

    // The date formatters, made once per pattern and zone and kept.
    static const DateFormatter& formatter(const QString& pattern, const std::optional<QTimeZone>& zone);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // What the text was made for: the settings it depends on, and the minute it shows.
    QString m_madeFor;
    qint64 m_minuteStart = 0;
    qint64 m_minuteEnd = 0; // ms since the epoch; empty range before the first text
};

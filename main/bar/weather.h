#pragma once

#include <QString>

// The current weather beside the clock.
class Weather {
public:
    static Weather& shared();
    void start();

    // Posted on NotificationCenter::shared() after every new reading.
    static inline const QString updated = QStringLiteral("BrindlecapWeatherUpdated");
    // The reading: temperature text, symbol name and a summary; empty until the first reading.
    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    QString summary() const { return m_summary; }

private:
    QString m_text;
    QString m_symbol;
    QString m_summary;
};

/*
 * Builds the text keys for windows; both scans report nothing, whatever they are given.
 */
#include "main/bar/window_scan.h"

QList<WinItemRef> WindowScan::list(bool, const QSet<QString>&)
{
    return {};
}

std::optional<QList<WinItemRef>> WindowScan::scanApplication(const AppRef&, bool, const std::optional<AxElement>&)
{
    return std::nullopt;
}

QString keyCoordinate(double v)
{
    return QString::number(v);
}

// Window 42 titled "Notes", minimized, gives "42|Notes|true".
QString windowKey(quint32 number, const QString& title, const std::optional<Rect>&, bool minimized)
{
    return QString::number(number) + QLatin1Char('|') + title + (minimized ? QStringLiteral("|true") : QStringLiteral("|false"));
}

/*
 * Turns moments and zone identifiers into the text a clock shows. A pattern is rewritten into Qt's
 * letters once, when a formatter is built; each later call converts the moment to the wanted zone
 * and formats it in the default locale. The free functions shorten an identifier, check it, and
 * join a second time onto a text.
 */
#include "main/bar/tray/bar_clock.h"

#include <QLocale>
#include <QStringList>

namespace {

// The platform's pattern letters that differ in Qt: "a" (AM/PM) is "AP" there.
QString qtFormat(const QString& pattern)
{
    QString out;
    bool quoted = false; // text in single quotes is literal in both forms
    for (QChar c : pattern) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        // "h:mm a" becomes "h:mm AP", while the a in a quoted 'at' stays as it is.
        if (c == QLatin1Char('a') && !quoted) {
            out += QStringLiteral("AP");
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

DateFormatter::DateFormatter(const QString& pattern, const std::optional<QTimeZone>& zone)
    : m_format(qtFormat(pattern))
    , m_zone(zone)
{
}

QString DateFormatter::string(const QDateTime& moment) const
{
    const QDateTime shown = m_zone ? moment.toTimeZone(*m_zone) : moment.toLocalTime();
    return QLocale().toString(shown, m_format);
}

QString zoneLabel(const QString& identifier)
{
    if (identifier == QLatin1String("Pacific/Honolulu")) {
        return QStringLiteral("HI");
    }
    const QStringList parts = identifier.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return {};
    }
    QString last = parts.last();
    last.replace(QLatin1Char('_'), QLatin1Char(' '));
    return last.left(3).toUpper();
}

std::optional<QTimeZone> clockZone(const QString& identifier)
{
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    QTimeZone zone(identifier.toUtf8());
    if (!zone.isValid()) {
        return std::nullopt;
    }
    return zone;
}

QString clockText(const QString& main, const QString& label, const QString& second)
{
    QStringList lines = main.split(QLatin1Char('\n'));
    // split() gives at least one line even for an empty text, so index 0 exists. A date on the
    // second line stays untouched.
    lines[0] += QStringLiteral("   ") + label + QLatin1Char(' ') + second;
    return lines.join(QLatin1Char('\n'));
}

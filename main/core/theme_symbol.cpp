#include "main/core/theme_symbol.h"

#include "main/core/notification_center.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Characters from the common fonts' symbol blocks (not emoji, which few desktops have) for the
// symbols the Start menu, its power menu and the bar use.
const QHash<QString, QString>& fallbacks()
{
    static const QHash<QString, QString> characters {
        { QStringLiteral("system-shutdown"), QStringLiteral("\u23FB") },
        { QStringLiteral("system-lock-screen"), QStringLiteral("\u26BF") },
        { QStringLiteral("system-suspend"), QStringLiteral("\u263E") },
        { QStringLiteral("system-log-out"), QStringLiteral("\u21E5") },
        { QStringLiteral("system-reboot"), QStringLiteral("\u21BB") },
        { QStringLiteral("system-run"), QStringLiteral("\u25B6") },
        { QStringLiteral("input-keyboard"), QStringLiteral("\u2328") },
        { QStringLiteral("utilities-system-monitor"), QStringLiteral("\u2261") },
        { QStringLiteral("view-grid"), QStringLiteral("\u25A6") },
        { QStringLiteral("weather-clear-night"), QStringLiteral("\u263D") },
        { QStringLiteral("preferences-system"), QStringLiteral("\u2699") },
        { QStringLiteral("view-pin"), QStringLiteral("\u2316") },
        { QStringLiteral("accessories-calculator"), QStringLiteral("\u00B1") },
        { QStringLiteral("web-browser"), QStringLiteral("\u25CE") },
        { QStringLiteral("preferences-system-windows"), QStringLiteral("\u25A3") },
    };
    return characters;
}

bool g_themeLooksHeld = false;

} // namespace

void holdThemeLooks()
{
    g_themeLooksHeld = true;
}

void releaseThemeLooks()
{
    if (std::exchange(g_themeLooksHeld, false)) {
        NotificationCenter::shared().post(themeLooksReleased);
    }
}

bool themeLooksHeld()
{
    return g_themeLooksHeld;
}

QIcon themeSymbol(const QString& themeName)
{
    if (!g_themeLooksHeld && QIcon::hasThemeIcon(themeName)) {
        return QIcon::fromTheme(themeName);
    }
    const QString character = fallbacks().value(themeName, QStringLiteral("\u2022"));
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    QFont font = p.font();
    font.setPixelSize(24);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, character);
    p.end();
    return QIcon(pixmap);
}

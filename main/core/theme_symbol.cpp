/*
 * Gives symbols from the icon theme, or drawn ones while a process-wide flag holds theme lookups
 * back or the theme lacks the name.
 */
#include "main/core/theme_symbol.h"

#include "main/core/drawn_symbol.h"
#include "main/core/notification_center.h"

#include <QGuiApplication>
#include <QPalette>

#include <utility>

namespace {

bool g_themeLooksHeld = false;

} // namespace

void holdThemeLooks()
{
    g_themeLooksHeld = true;
}

void releaseThemeLooks()
{
    // The flag is cleared before the post, so observers asking again reach the theme; a release
    // without a hold posts nothing.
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
    return drawnSymbol(themeName, QGuiApplication::palette().color(QPalette::WindowText));
}

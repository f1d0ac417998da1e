#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which icon theme the shell's icons come from. Qt without a platform theme (a plain X session)
// knows only hicolor, which has none of the symbols the shell shows; the desktop's own choice is
// read instead.

// The icon theme named in the desktop's own setting files under configHome (~/.config) and home,
// those of the desktops named first ("XFCE", "KDE", as XDG_CURRENT_DESKTOP lists them): xfconf's
// xsettings.xml, kdeglobals, GTK's settings.ini (3 and 4) and ~/.gtkrc-2.0. Read only as regular
// files of a setting file's size; nothing when none names one.
std::optional<QString> iconThemeOfSettingFiles(
    const QString& configHome, const QString& home, const QStringList& desktops);

// Where the desktop's choice may come from, most telling first.
struct IconThemeSources {
    std::optional<QString> xsettings; // the X settings daemon's Net/IconThemeName
    std::optional<QString> settingFiles; // iconThemeOfSettingFiles
    QString qtTheme; // what Qt's platform theme named (hicolor without one)
    std::function<bool(const QString&)> installed; // whether a theme of that name is there
};

// The first installed of: the daemon's theme, the setting files', Qt's own (unless hicolor), then
// common themes (Adwaita, breeze, ...); hicolor when none is.
QString chooseIconTheme(const IconThemeSources& sources);

// Whether folders hold an icon theme of that name (its index.theme, as a regular file).
bool iconThemeInstalled(const QString& theme, const QStringList& folders);

// Sets Qt's icon theme to the desktop's (chooseIconTheme with the setting files of this user and
// xsettings), then vets the theme's folders again (files_qt_reads.h), calling skipped for each taken
// out. Returns the theme chosen. UI thread, with a QGuiApplication, before a theme icon is asked for.
QString useDesktopIconTheme(const std::optional<QString>& xsettings,
    const std::function<void(const QString& folder, const QString& file)>& skipped);

/*
 * Chooses the desktop's icon theme and makes Qt use it. The candidates are the name passed in, the
 * one found in the setting files, Qt's own and a list of common themes; the first that is
 * installed wins, with hicolor as the last resort. Setting files go through one size-limited
 * reader, and a file that cannot be read counts as naming no theme. The icon folders are vetted
 * last, once the theme name is set.
 */
#include "platform/linux/icon_theme_choice.h"

#include "platform/linux/files_qt_reads.h"
#include "platform/plist/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>

namespace {

// Setting files are a few kilobytes; xfconf's xsettings.xml about 4.
constexpr qint64 maxSettingFileBytes = 256 << 10;

// The common themes, tried in this order where the desktop names none that is installed.
const QStringList& commonThemes()
{
    static const QStringList themes { QStringLiteral("Adwaita"), QStringLiteral("breeze"),
        QStringLiteral("Yaru"), QStringLiteral("Papirus"), QStringLiteral("elementary-xfce"),
        QStringLiteral("gnome"), QStringLiteral("Tango"), QStringLiteral("oxygen") };
    return themes;
}

QString readSettingFile(const QString& path)
{
    const RegularFileRead file = readRegularFile(path, maxSettingFileBytes);
    return file.outcome == RegularFileRead::Outcome::Read ? QString::fromUtf8(file.bytes) : QString();
}

QString unquote(QString value)
{
    value = value.trimmed();
    // Both ends must be the same quote, and the length check keeps a lone quote from counting as
    // both. A quoted "Tango" gives Tango, while a mismatched pair stays as it is.
    if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\''))
        && value.endsWith(value.front())) {
        value = value.mid(1, value.size() - 2);
    }
    return value.trimmed();
}

// key = value in group ("" for any group) of an ini-like file; the last one counts, as GTK reads it.
QString iniValue(const QString& text, const QString& group, const QString& key)
{
    QString found;
    // With no group asked for, this stays true past every header, which suits a file without
    // groups such as .gtkrc-2.0.
    bool inGroup = group.isEmpty();
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = group.isEmpty() || line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || equals < 0 || line.left(equals).trimmed() != key) {
            continue;
        }
        // No return here: a later assignment replaces an earlier one, even with an empty value.
        found = unquote(line.mid(equals + 1));
    }
    return found;
}

// xfconf's channel file: <property name="IconThemeName" type="string" value="..."/> inside
// <property name="Net" ...>.
QString xfconfIconTheme(const QString& text)
{
    // The lazy match stops at the first closing tag, so entries of Net ahead of IconThemeName must
    // be self-closing; one with its own closing tag would cut the block short.
    static const QRegularExpression net(QStringLiteral("<property\\s+name=\"Net\"[^>]*>(.*?)</property>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression icon(
        QStringLiteral("<property\\s+name=\"IconThemeName\"[^>]*\\svalue=\"([^\"]*)\""));
    const QRegularExpressionMatch group = net.match(text);
    if (!group.hasMatch()) {
        return {};
    }
    const QRegularExpressionMatch value = icon.match(group.captured(1));
    return value.hasMatch() ? value.captured(1).trimmed() : QString();
}

bool plainName(const QString& theme)
{
    // The name becomes a path segment in folder/theme/index.theme: a slash, . or .. would lead
    // somewhere other than a theme's own folder.
    return !theme.isEmpty() && !theme.contains(u'/') && theme != QLatin1String(".")
        && theme != QLatin1String("..");
}

} // namespace

std::optional<QString> iconThemeOfSettingFiles(
    const QString& configHome, const QString& home, const QStringList& desktops)
{
    struct Source {
        QString desktop; // whose file it is; empty for GTK's, which every desktop's programs read
        std::function<QString()> read;
    };
    const QList<Source> sources {
        { QStringLiteral("XFCE"),
            [&] {
                return xfconfIconTheme(readSettingFile(
                    configHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xsettings.xml")));
            } },
        { QStringLiteral("KDE"),
            [&] {
                return iniValue(readSettingFile(configHome + QStringLiteral("/kdeglobals")),
                    QStringLiteral("Icons"), QStringLiteral("Theme"));
            } },
        { QString(),
            [&] {
                return iniValue(readSettingFile(configHome + QStringLiteral("/gtk-3.0/settings.ini")),
                    QStringLiteral("Settings"), QStringLiteral("gtk-icon-theme-name"));
            } },
        { QString(),
            [&] {
                return iniValue(readSettingFile(configHome + QStringLiteral("/gtk-4.0/settings.ini")),
                    QStringLiteral("Settings"), QStringLiteral("gtk-icon-theme-name"));
            } },
        { QString(),
            [&] {
                return iniValue(readSettingFile(home + QStringLiteral("/.gtkrc-2.0")), QString(),
                    QStringLiteral("gtk-icon-theme-name"));
            } },
    };
    // The running desktop's own file first, then GTK's, then another desktop's.
    QList<const Source*> order;
    // With KDE in desktops the order is kdeglobals, GTK 3, GTK 4, .gtkrc-2.0, then Xfce's file.
    // With GNOME alone no desktop entry matches, so GTK's three come first. The stored pointers
    // hold because sources is not changed.
    for (const Source& s : sources) {
        if (!s.desktop.isEmpty() && desktops.contains(s.desktop, Qt::CaseInsensitive)) {
            order << &s;
        }
    }
    for (const Source& s : sources) {
        if (s.desktop.isEmpty()) {
            order << &s;
        }
    }
    for (const Source& s : sources) {
        if (!order.contains(&s)) {
            order << &s;
        }
    }
    // Files are read only as their turn comes, and the first plain name ends the search. Whether
    // that theme is installed is left to chooseIconTheme.
    for (const Source* s : std::as_const(order)) {
        if (const QString theme = s->read(); plainName(theme)) {
            return theme;
        }
    }
    return std::nullopt;
}

QString chooseIconTheme(const IconThemeSources& sources)
{
    QStringList candidates;
    if (sources.xsettings) {
        candidates << *sources.xsettings;
    }
    if (sources.settingFiles) {
        candidates << *sources.settingFiles;
    }
    // As a candidate here, an installed hicolor would win over the common themes. If Qt reports
    // hicolor, nothing else names a theme and breeze is the only common one installed, the answer
    // is breeze.
    if (sources.qtTheme != QLatin1String("hicolor")) {
        candidates << sources.qtTheme;
    }
    candidates << commonThemes();
    for (const QString& theme : std::as_const(candidates)) {
        if (plainName(theme) && sources.installed && sources.installed(theme)) {
            return theme;
        }
    }
    // Returned unchecked, so the caller gets a name even if no candidate is installed or no
    // installed function was given.
    return QStringLiteral("hicolor");
}

bool iconThemeInstalled(const QString& theme, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (folder.isEmpty() || folder.startsWith(u':')) {
            continue;
        }
        // stat only: a FIFO named index.theme is not taken for a theme, and nothing is opened.
        if (QFileInfo(QDir(folder).filePath(theme + QStringLiteral("/index.theme"))).isFile()) {
            return true;
        }
    }
    return false;
}

QString useDesktopIconTheme(const std::optional<QString>& xsettings,
    const std::function<void(const QString& folder, const QString& file)>& skipped)
{
    // An unset variable reads as empty, which is not absolute, so it too falls back to ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    const QStringList folders = QIcon::themeSearchPaths();
    const QString theme = chooseIconTheme({
        .xsettings = xsettings,
        .settingFiles = iconThemeOfSettingFiles(config, QDir::homePath(), desktops),
        .qtTheme = QIcon::themeName(),
        .installed = [&](const QString& name) { return iconThemeInstalled(name, folders); },
    });
    if (theme != QIcon::themeName()) {
        QIcon::setThemeName(theme);
    }
    // Must follow setThemeName: vetting starts from Qt's current theme name and would otherwise
    // check the files of the previous theme. The chosen theme is returned even when folders were
    // taken out.
    for (const SkippedIconFolder& folder : vetIconThemeFolders()) {
        if (skipped) {
            skipped(folder.folder, folder.file);
        }
    }
    return theme;
}

#include "files_qt_reads.h"

#include "platform/plist/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QIcon>

#include <optional>
#include <sys/stat.h>

namespace {

// hicolor's index, the longest of the common themes', is 55 KB.
constexpr qint64 maxThemeIndexBytes = 1 << 20;
// A line a folder for each of the eight kinds, and comments.
constexpr qint64 maxUserDirsBytes = 64 << 10;

// Whether path is absent, or a regular file within maxBytes (none: any size). Qt looks with stat
// too, following links.
bool absentOrRegular(const QString& path, std::optional<qint64> maxBytes)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return true; // Qt finds nothing there either
    }
    return S_ISREG(st.st_mode) && (!maxBytes || st.st_size <= *maxBytes);
}

// The themes an index names under "Inherits" in its [Icon Theme] group, as Qt reads the list.
QStringList inheritedThemes(const QByteArray& index)
{
    bool inGroup = false;
    for (const QByteArray& raw : index.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Icon Theme]";
            continue;
        }
        if (!inGroup || !line.startsWith("Inherits")) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Inherits") {
            continue;
        }
        QStringList themes;
        for (const QByteArray& name : line.mid(equals + 1).split(',')) {
            QString theme = QString::fromUtf8(name).trimmed();
            if (theme.size() >= 2 && theme.startsWith(u'"') && theme.endsWith(u'"')) {
                theme = theme.mid(1, theme.size() - 2).trimmed();
            }
            if (!theme.isEmpty()) {
                themes << theme;
            }
        }
        return themes;
    }
    return {};
}

bool onDisk(const QString& folder)
{
    return !folder.isEmpty() && !folder.startsWith(u':'); // ":/icons" is Qt's resources
}

// Every theme Qt may open for icons from the theme in use, given these search paths: the theme,
// what its index (the first one found, as Qt takes it) inherits, and so on, with the fallback theme
// and hicolor, which every theme falls back to.
QStringList themesInUse(const QStringList& folders)
{
    QStringList themes;
    QStringList queue { QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor") };
    while (!queue.isEmpty()) {
        const QString theme = queue.takeFirst();
        if (theme.isEmpty() || theme.contains(u'/') || themes.contains(theme)) {
            continue;
        }
        themes << theme;
        for (const QString& folder : folders) {
            if (!onDisk(folder)) {
                continue;
            }
            const RegularFileRead index = readRegularFile(
                QDir(folder).filePath(theme + QStringLiteral("/index.theme")), maxThemeIndexBytes);
            if (index.outcome == RegularFileRead::Outcome::Missing) {
                continue;
            }
            if (index.outcome == RegularFileRead::Outcome::Read) {
                queue << inheritedThemes(index.bytes);
            }
            break;
        }
    }
    return themes;
}

// The first file in folder Qt may open for those themes that is not as it should be; empty if none.
QString unfitFile(const QString& folder, const QStringList& themes)
{
    for (const QString& theme : themes) {
        const QString index = QDir(folder).filePath(theme + QStringLiteral("/index.theme"));
        if (!absentOrRegular(index, maxThemeIndexBytes)) {
            return index;
        }
        // Mapped, not read whole: any size will do.
        const QString cache = QDir(folder).filePath(theme + QStringLiteral("/icon-theme.cache"));
        if (!absentOrRegular(cache, std::nullopt)) {
            return cache;
        }
    }
    return {};
}

// A value of user-dirs.dirs as the shell writes it: in double quotes, with \ before ", \, $ and `.
QString unquoted(const QByteArray& value)
{
    QByteArray text = value.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) {
        text = text.mid(1, text.size() - 2);
    }
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return QFile::decodeName(out);
}

} // namespace

QList<SkippedIconFolder> vetIconThemeFolders()
{
    QStringList folders = QIcon::themeSearchPaths();
    QList<SkippedIconFolder> skipped;
    // Taking a folder out may bring another theme index first, and with it other inherited themes.
    for (;;) {
        const QStringList themes = themesInUse(folders);
        std::optional<SkippedIconFolder> unfit;
        for (const QString& folder : std::as_const(folders)) {
            if (!onDisk(folder)) {
                continue;
            }
            if (QString file = unfitFile(folder, themes); !file.isEmpty()) {
                unfit = SkippedIconFolder { folder, file };
                break;
            }
        }
        if (!unfit) {
            break;
        }
        folders.removeAll(unfit->folder);
        skipped << *unfit;
    }
    if (!skipped.isEmpty()) {
        QIcon::setThemeSearchPaths(folders);
    }
    return skipped;
}

namespace {

// Qt takes the new icon theme name before it tells the windows of the change, and reads the theme
// only when an icon is next drawn or asked for: the first window's notice comes in between.
class IconFolderVetting final : public QObject {
public:
    explicit IconFolderVetting(std::function<void(const SkippedIconFolder&)> skipped)
        : m_skipped(std::move(skipped))
    {
        vet();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThemeChange && watched->isWindowType()) {
            vet();
        }
        return false;
    }

private:
    void vet()
    {
        for (const SkippedIconFolder& folder : vetIconThemeFolders()) {
            if (m_skipped) {
                m_skipped(folder);
            }
        }
    }

    std::function<void(const SkippedIconFolder&)> m_skipped;
};

} // namespace

void keepIconThemeFoldersVetted(std::function<void(const SkippedIconFolder&)> skipped)
{
    QCoreApplication* app = QCoreApplication::instance();
    auto* vetting = new IconFolderVetting(std::move(skipped));
    vetting->setParent(app);
    app->installEventFilter(vetting);
}

QString xdgUserFolder(const QString& kind, const QString& fallback)
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        config = home + QStringLiteral("/.config");
    }
    const RegularFileRead file
        = readRegularFile(config + QStringLiteral("/user-dirs.dirs"), maxUserDirsBytes);
    QString folder;
    if (file.outcome == RegularFileRead::Outcome::Read) {
        const QByteArray key = "XDG_" + kind.toUtf8() + "_DIR=";
        for (const QByteArray& raw : file.bytes.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith(key)) {
                folder = unquoted(line.mid(key.size()));
            }
        }
    }
    if (folder == QLatin1String("$HOME") || folder.startsWith(QLatin1String("$HOME/"))) {
        folder = home + folder.mid(5);
    }
    if (!QDir::isAbsolutePath(folder)) {
        return home + fallback;
    }
    return QDir::cleanPath(folder);
}

QString LinuxUserFolders::path(Kind kind) const
{
    // The names user-dirs.dirs gives them (XDG_DOWNLOAD_DIR, ...).
    const char* key = "DESKTOP";
    switch (kind) {
    case Kind::desktop:
        key = "DESKTOP";
        break;
    case Kind::documents:
        key = "DOCUMENTS";
        break;
    case Kind::downloads:
        key = "DOWNLOAD";
        break;
    case Kind::pictures:
        key = "PICTURES";
        break;
    case Kind::music:
        key = "MUSIC";
        break;
    case Kind::videos:
        key = "VIDEOS";
        break;
    }
    return xdgUserFolder(QLatin1String(key), u'/' + standardName(kind));
}

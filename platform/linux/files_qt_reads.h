#pragma once

#include "platform/port/user_folders.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Files Qt reads for the shell on the calling thread, which any program of the user may have put
// in place: an icon theme's index.theme and icon-theme.cache (read at the first theme icon asked
// for, and at every change of theme or search path), and ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs
// (read at every QStandardPaths question about a user's folder). Qt opens them blocking and reads
// them whole: a FIFO there holds the UI thread for good, a large file costs its size in memory.

// An icon theme folder Qt is no longer told to search, and why.
struct SkippedIconFolder {
    QString folder; // as it stood in Qt's search paths
    QString file; // the file that is not a regular file within its size
};

// Looks at every index.theme and icon-theme.cache Qt would open for the theme in use (QIcon's theme
// name, the themes it inherits, the fallback theme and hicolor) in every folder of QIcon's theme
// search paths, and takes out of those paths each folder where one is there but is not a regular
// file (an index also not above 1 MB): its themes are then not used. Call it on the UI thread before
// a theme icon is asked for, and again whenever the theme name or the search paths are set.
QList<SkippedIconFolder> vetIconThemeFolders();

// Vets the folders now and again at each change of the desktop's theme (which may bring another
// icon theme), before anything is drawn with it; skipped hears of each folder taken out. Once, on
// the UI thread, with a QGuiApplication.
void keepIconThemeFoldersVetted(std::function<void(const SkippedIconFolder&)> skipped);

// The user's folder of that kind ("DESKTOP", "DOCUMENTS", "DOWNLOAD", ...) as user-dirs.dirs names
// it, without asking Qt: the file is read only when regular and small. Else, and where it names
// none, the home folder followed by fallback ("/Desktop").
QString xdgUserFolder(const QString& kind, const QString& fallback);

// The user's folders as user-dirs.dirs names them, through xdgUserFolder: never waits on the file.
class LinuxUserFolders final : public UserFolders {
public:
    QString path(Kind kind) const override;
};

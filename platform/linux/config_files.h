#pragma once

#include <QByteArray>
#include <QString>

// Files of the user's configuration, written so that a crash or a full disk never leaves half a file.

// ${XDG_CONFIG_HOME}, or ~/.config when it is unset, empty or not absolute.
QString configHome();

// Makes the folder and any missing parents with mode 0700. False with a description when it fails.
bool makePrivateFolder(const QString& path, QString* error);

// Replaces path with bytes atomically: a temporary file in the same folder, written, synced,
// given the mode, renamed over path, and the folder synced. path is unchanged when it fails.
// When path is a symbolic link, the file it leads to is replaced so, in its own folder; the link stays.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, int mode, QString* error);

// Where path leads through symbolic links: the path itself when it is none (or they loop).
QString resolveLinks(const QString& path);

// Removes the temporary files a write of path that was killed half-way left beside the file.
void removeLeftoverTemporaries(const QString& path);

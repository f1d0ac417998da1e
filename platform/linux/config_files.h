#pragma once

#include "platform/port/atomic_file.h"

#include <QByteArray>
#include <QString>

// Files of the user's configuration, written so that a crash or a full disk never leaves half a file.

// ${XDG_CONFIG_HOME}, or ~/.config when it is unset, empty or not absolute.
QString configHome();

// Makes the folder and any missing parents with mode 0700. False with a description when it fails.
bool makePrivateFolder(const QString& path, QString* error);

// Where path leads through symbolic links: the path itself when it is none (or they loop).
QString resolveLinks(const QString& path);

// Removes the temporary files a write of path that was killed half-way left beside the file (the one
// writeFileAtomically is defined beside); none where no write goes.
void removeLeftoverTemporaries(const QString& path);

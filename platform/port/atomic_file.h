#pragma once

#include <QByteArray>
#include <QString>

// The one way the program replaces a file (its settings, a settings backup, a report): a crash or a
// full disk never leaves half a file, nor an empty one where a good one was.
//
// Replaces path with bytes atomically: a temporary file in the same folder, written, synced,
// given the mode, renamed over path, and the folder synced. path is unchanged when it fails, and
// error says why, for the user.
//
// When path is a symbolic link (a dotfile manager's), the file it leads to is replaced so, in its
// own folder, and the link stays a link. Only a regular file of the user's own is replaced, through a
// link or not: a device, a FIFO, a folder or another user's file there is refused and left alone.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, int mode, QString* error);

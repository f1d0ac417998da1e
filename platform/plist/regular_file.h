#pragma once

#include <QByteArray>
#include <QString>

// Reads a file that any program of the user may have put in place: only a regular file is read, and
// only up to a size. A FIFO, a device or a socket in its place is refused without opening it for
// long (a FIFO would block the reader until something wrote to it), and so is a file that grows
// past the limit.
struct RegularFileRead {
    enum class Outcome { Read, Missing, NotRegular, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes; // what was read (Read only)
    QString problem; // why not, for a log line (empty when Read or Missing)
    qint64 ownerId = -1; // the user id of the file's owner (Read only)
};

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);

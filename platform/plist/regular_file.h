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
    qint64 groupId = -1; // the file's group id (Read only)
    int permissions = 0; // the file's permission bits, as chmod takes them (Read only)
};

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);

// Why a file that was read is not to be trusted as the user's own (settings, a saved keymap): it
// belongs to another user, or other users may change it (it is writable by everyone, or by a group
// other than the user's own). Empty when it is the user's own.
QString notTheUsersOwn(const RegularFileRead& read);

// A regular file kept open and read again from its start at each read: for the kernel's files that
// are read every few seconds (/proc/stat), which then cost no walk of their path and no open each
// time. Bounded and checked as readRegularFile is; a read that fails closes the file, and the next
// read opens it again.
class KeptFile {
public:
    KeptFile(QString path, qint64 maxBytes);
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The whole file; empty when it is missing, not a regular file, larger than the limit or
    // unreadable.
    QByteArray read();

private:
    QString m_path;
    qint64 m_maxBytes;
    int m_fd = -1;
    QByteArray m_buffer;
};

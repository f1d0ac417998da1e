#include "linux_login_items.h"

#include "config_files.h"
#include "platform/plist/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

LinuxLoginItems::LinuxLoginItems(const QString& executable)
    : m_executable(executable)
{
}

QString LinuxLoginItems::entryPath()
{
    return configHome() + QStringLiteral("/autostart/malvory.desktop");
}

QString LinuxLoginItems::quoteExecArgument(const QString& argument)
{
    // Inside the quotes " ` $ \ take a backslash; % is doubled so that it is no field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        } else if (c == u'%') {
            quoted += u'%';
        }
        quoted += c;
    }
    quoted += u'"';
    // The value is then a string of the entry file, whose own escapes apply first when read.
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            value += QStringLiteral("\\n");
        } else if (c == u'\t') {
            value += QStringLiteral("\\t");
        } else if (c == u'\r') {
            value += QStringLiteral("\\r");
        } else {
            value += c;
        }
    }
    return value;
}

QByteArray LinuxLoginItems::entryText(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Malvory\n"
                          "Exec=%1\n"
                          "Terminal=false\n")
        .arg(quoteExecArgument(executable))
        .toUtf8();
}

LoginItems::Status LinuxLoginItems::status()
{
    // Anything but a small regular file there (a FIFO, a folder) is no entry either.
    const RegularFileRead file = readRegularFile(entryPath(), 1 << 20);
    if (file.outcome != RegularFileRead::Outcome::Read) {
        return Status::NotRegistered;
    }
    // Hidden=true in the [Desktop Entry] group means the entry is deleted as far as autostart goes.
    bool inEntry = false;
    for (QByteArray line : file.bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == "Hidden" && line.mid(eq + 1).trimmed() == "true") {
            return Status::NotRegistered;
        }
    }
    return Status::Enabled;
}

bool LinuxLoginItems::registerMainApp(QString* error)
{
    const QString path = entryPath();
    QString problem;
    if (!makePrivateFolder(QFileInfo(path).absolutePath(), &problem)
        || !writeFileAtomically(path, entryText(m_executable), 0644, &problem)) {
        *error = problem;
        return false;
    }
    return true;
}

bool LinuxLoginItems::unregisterMainApp(QString* error)
{
    const QByteArray path = QFile::encodeName(entryPath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        *error = QStringLiteral("cannot remove %1: %2")
                     .arg(entryPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

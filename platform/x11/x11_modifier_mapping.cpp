#include "platform/x11/x11_modifier_mapping.h"

#include "platform/plist/regular_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int xkbcompMs = 10000;
// A compiled keymap runs to a few hundred kilobytes.
constexpr qint64 maxKeymapBytes = 4 * 1024 * 1024;

} // namespace

X11ModifierMapping::X11ModifierMapping(
    const QByteArray& displayName, const QString& statePath, std::function<void(bool)> winIsControl)
    : m_display(displayName)
    , m_winIsControl(std::move(winIsControl))
{
    // A run that was killed left the user's keymap here: it goes back first.
    // Whatever else is there (a FIFO, another user's file) is left alone.
    if (statePath.isEmpty()) {
        return;
    }
    const RegularFileRead left = readRegularFile(statePath, maxKeymapBytes);
    if (left.outcome != RegularFileRead::Outcome::Read || left.ownerId != qint64(::getuid())) {
        return;
    }
    if (!left.bytes.isEmpty()) {
        load(left.bytes);
    }
    QFile::remove(statePath);
}

QString X11ModifierMapping::stateFolder(const QString& runtimeDir, const QString& tempDir)
{
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir)) {
        return runtimeDir + QStringLiteral("/malvory");
    }
    // A name any local user can guess: another may have made it first, or put a link there. This
    // build writes no state, so a missing folder is not made: there is nothing in it to load.
    const QString folder = tempDir + QStringLiteral("/malvory-%1").arg(::getuid());
    const QByteArray name = QFile::encodeName(folder);
    struct stat st { };
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

QString X11ModifierMapping::statePathFor(const QString& folder, const QByteArray& displayName)
{
    QString name = QString::fromLatin1(displayName);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    return folder + QStringLiteral("/keymap-") + name + QStringLiteral(".xkb");
}

void X11ModifierMapping::load(const QByteArray& keymap)
{
    auto* file = new QTemporaryFile;
    if (!file->open() || file->write(keymap) != keymap.size() || !file->flush()) {
        delete file;
        return;
    }
    // The process and its input file go when it ends, or is ended for taking too long.
    auto* p = new QProcess;
    file->setParent(p);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            p->deleteLater();
        }
    });
    QTimer::singleShot(xkbcompMs, p, [p] { p->kill(); });
    p->start(QStringLiteral("xkbcomp"),
        { QStringLiteral("-w"), QStringLiteral("0"), file->fileName(), QString::fromLatin1(m_display) });
}

bool X11ModifierMapping::winIsControl(const QList<ModifierPair>& pairs)
{
    constexpr quint64 leftOption = 0x7000000E2, leftControl = 0x7000000E0;
    return pairs.contains(ModifierPair { leftOption, leftControl });
}

void X11ModifierMapping::set(const QList<ModifierPair>& pairs)
{
    m_current = pairs;
    if (m_winIsControl) {
        m_winIsControl(winIsControl(pairs));
    }
}

void X11ModifierMapping::serverLost()
{
    m_current.clear();
}

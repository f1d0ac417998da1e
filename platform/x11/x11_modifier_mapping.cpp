#include "platform/x11/x11_modifier_mapping.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {

constexpr int xkbcompMs = 10000;

} // namespace

X11ModifierMapping::X11ModifierMapping(
    const QByteArray& displayName, const QString& statePath, std::function<void(bool)> winIsControl)
    : m_display(displayName)
    , m_winIsControl(std::move(winIsControl))
{
    // A run that was killed left the user's keymap here: it goes back first.
    QFile left(statePath);
    if (left.open(QIODevice::ReadOnly)) {
        const QByteArray keymap = left.readAll();
        left.close();
        if (!keymap.isEmpty()) {
            load(keymap);
        }
        QFile::remove(statePath);
    }
}

QString X11ModifierMapping::statePathFor(const QString& folder, const QByteArray& displayName)
{
    QString name = QString::fromLatin1(displayName);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    return folder + QStringLiteral("/keymap-") + name + QStringLiteral(".xkb");
}

bool X11ModifierMapping::load(const QByteArray& keymap)
{
    QTemporaryFile file;
    if (!file.open() || file.write(keymap) != keymap.size() || !file.flush()) {
        return false;
    }
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xkbcomp"),
        { QStringLiteral("-w"), QStringLiteral("0"), file.fileName(), QString::fromLatin1(m_display) });
    if (!p.waitForFinished(xkbcompMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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

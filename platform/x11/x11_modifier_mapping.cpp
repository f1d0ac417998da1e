#include "platform/x11/x11_modifier_mapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

constexpr int xkbcompMs = 10000;

QByteArray keyBlock(
    const QByteArray& keymap, const QByteArray& name, qsizetype* at = nullptr, qsizetype* length = nullptr)
{
    const QRegularExpression re(QStringLiteral("key <%1> \\{.*?\\};").arg(QString::fromLatin1(name)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(keymap));
    if (!m.hasMatch()) {
        return {};
    }
    if (at) {
        *at = m.capturedStart();
        *length = m.capturedLength();
    }
    return m.captured().toLatin1();
}

} // namespace

X11ModifierMapping::X11ModifierMapping(const QByteArray& displayName, const QString& statePath)
    : m_display(displayName)
    , m_statePath(statePath)
{
    // A run that was killed left the user's keymap here: it goes back first.
    QFile left(m_statePath);
    if (left.open(QIODevice::ReadOnly)) {
        const QByteArray keymap = left.readAll();
        left.close();
        if (!keymap.isEmpty()) {
            load(keymap);
        }
        QFile::remove(m_statePath);
    }
}

QByteArray X11ModifierMapping::keyName(quint64 usage)
{
    switch (usage) {
    case 0x7000000E0:
        return "LCTL";
    case 0x7000000E2:
        return "LALT";
    case 0x7000000E3:
        return "LWIN";
    case 0x7000000E6:
        return "RALT";
    case 0x7000000E7:
        return "RWIN";
    default:
        return {};
    }
}

QString X11ModifierMapping::statePathFor(const QString& folder, const QByteArray& displayName)
{
    QString name = QString::fromLatin1(displayName);
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    return folder + QStringLiteral("/keymap-") + name + QStringLiteral(".xkb");
}

QByteArray X11ModifierMapping::remapped(const QByteArray& keymap, const QList<ModifierPair>& pairs)
{
    QByteArray out = keymap;
    // Every source takes its destination's block and modifier as they were in the user's keymap.
    QList<QPair<QByteArray, QByteArray>> moves;
    for (const ModifierPair& p : pairs) {
        const QByteArray src = keyName(p.source), dst = keyName(p.destination);
        if (!src.isEmpty() && !dst.isEmpty() && !keyBlock(keymap, src).isEmpty()
            && !keyBlock(keymap, dst).isEmpty()) {
            moves.append({ src, dst });
        }
    }
    for (const auto& [src, dst] : moves) {
        qsizetype at = 0, length = 0;
        keyBlock(out, src, &at, &length);
        QByteArray block = keyBlock(keymap, dst);
        block.replace("key <" + dst + ">", "key <" + src + ">");
        out.replace(at, length, block);
    }
    // Modifier lines: the sources leave their own and join their destination's.
    const QRegularExpression line(QStringLiteral("^(\\s*)modifier_map (\\w+) \\{([^}]*)\\};\\s*$"),
        QRegularExpression::MultilineOption);
    QHash<QByteArray, QByteArray> modOf;
    for (auto it = line.globalMatch(QString::fromLatin1(keymap)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (QString k : m.captured(3).split(u',', Qt::SkipEmptyParts)) {
            k = k.trimmed();
            if (k.startsWith(u'<')) {
                modOf.insert(k.mid(1, k.size() - 2).toLatin1(), m.captured(2).toLatin1());
            }
        }
    }
    QSet<QByteArray> sources;
    for (const auto& [src, dst] : moves) {
        sources.insert(src);
    }
    QString text = QString::fromLatin1(out);
    QString rebuilt;
    qsizetype last = 0;
    QString indent = QStringLiteral("    ");
    qsizetype end = -1;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rebuilt += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        indent = m.captured(1).remove(u'\n');
        QStringList keep;
        for (QString k : m.captured(3).split(u',', Qt::SkipEmptyParts)) {
            k = k.trimmed();
            if (!sources.contains(k.mid(1, k.size() - 2).toLatin1())) {
                keep << k;
            }
        }
        if (!keep.isEmpty()) {
            rebuilt += m.captured(1)
                + QStringLiteral("modifier_map %1 { %2 };")
                      .arg(m.captured(2), keep.join(QStringLiteral(", ")));
        }
        end = rebuilt.size();
    }
    rebuilt += text.mid(last);
    QString added;
    for (const auto& [src, dst] : moves) {
        if (modOf.contains(dst)) {
            added += QStringLiteral("\n%1modifier_map %2 { <%3> };")
                         .arg(indent, QString::fromLatin1(modOf.value(dst)), QString::fromLatin1(src));
        }
    }
    if (end >= 0) {
        rebuilt.insert(end, added);
    }
    return rebuilt.toLatin1();
}

QByteArray X11ModifierMapping::dump()
{
    QProcess p;
    p.start(QStringLiteral("xkbcomp"),
        { QStringLiteral("-xkb"), QString::fromLatin1(m_display), QStringLiteral("-") });
    if (!p.waitForFinished(xkbcompMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput();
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

void X11ModifierMapping::set(const QList<ModifierPair>& pairs)
{
    if (pairs.isEmpty()) {
        if (!m_original.isEmpty()) {
            load(m_original);
            m_original.clear();
            QFile::remove(m_statePath);
        }
        m_current.clear();
        return;
    }
    if (m_original.isEmpty()) {
        m_original = dump();
        if (m_original.isEmpty()) {
            return; // no keymap to change: the keys stay as they are
        }
        QDir().mkpath(QFileInfo(m_statePath).absolutePath());
        QSaveFile state(m_statePath);
        if (state.open(QIODevice::WriteOnly)) {
            state.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            state.write(m_original);
            state.commit();
        }
    }
    if (load(remapped(m_original, pairs))) {
        m_current = pairs;
    }
}

void X11ModifierMapping::serverLost()
{
    m_original.clear();
    m_current.clear();
    QFile::remove(m_statePath);
}

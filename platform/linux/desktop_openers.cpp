#include "desktop_openers.h"

#include <QStandardPaths>

namespace {

struct Opener {
    const char* program;
    QStringList before; // words put before the target
};

const QList<Opener>& openers()
{
    // xdg-open first (it follows the user's own choices), then the openers of GLib, Xfce and KDE,
    // which one of them is installed with nearly every desktop.
    static const QList<Opener> list { { "xdg-open", {} }, { "gio", { QStringLiteral("open") } },
        { "exo-open", {} }, { "kde-open", {} }, { "kde-open5", {} } };
    return list;
}

} // namespace

std::optional<QStringList> DesktopOpeners::commandFor(
    const QString& target, const std::function<QString(const QString&)>& findProgram)
{
    // A target that reads as an option ("-h", "--version") would not be opened.
    if (target.isEmpty() || target.startsWith(u'-')) {
        return std::nullopt;
    }
    for (const Opener& o : openers()) {
        const QString name = QString::fromLatin1(o.program);
        const QString program = findProgram ? findProgram(name) : QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) {
            return QStringList { program } + o.before + QStringList { target };
        }
    }
    return std::nullopt;
}

QStringList DesktopOpeners::names()
{
    QStringList out;
    for (const Opener& o : openers()) {
        out << QString::fromLatin1(o.program);
    }
    return out;
}

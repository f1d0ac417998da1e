#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's own programs that open a file, folder or web address with its default
// application, in the order they are tried: the first one on PATH is used. Each takes the target
// as an argument of its own; none is read by a shell.
namespace DesktopOpeners {

// The command line that opens target (a path or an address) through the first opener on PATH, or
// nothing when there is none. findProgram is QStandardPaths::findExecutable unless given.
std::optional<QStringList> commandFor(
    const QString& target, const std::function<QString(const QString&)>& findProgram = {});

// The openers' program names, for messages.
QStringList names();

} // namespace DesktopOpeners

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs a program with an argument list (never a shell), in the C locale so that its texts and numbers
// read the same whatever the user's language, and gives what it printed on standard output. Nothing
// when it could not start or took longer than timeoutMs (it is then ended), nor, when success is
// required, when it did not exit normally with status 0.
std::optional<QByteArray> programOutput(
    const QString& program, const QStringList& arguments, int timeoutMs, bool requireSuccess);

#pragma once

#include "platform/port/clipboard.h"
#include "platform/port/observers.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Pastes the clipboard's text without its formatting, then puts the clipboard back as it was.
// Files are pasted as they are. The plain copy is marked so that clipboard histories (the shell's
// own too) do not keep it. Main thread.
namespace PlainPaste {
void run();

// When the earlier clipboard is put back.
constexpr double restoreDelay = 0.6;
// A clipboard holding more than this is not taken apart: the paste is an ordinary one.
constexpr qint64 snapshotLimit = 64 * 1024 * 1024;
// Tells clipboard managers not to record what it marks.
inline const QString transientType = QStringLiteral("org.nspasteboard.TransientType");

// The chord that pastes: Control+V where applications have the Windows habits, else Command+V.
void postPaste();
// The plain text of what a clipboard offers; none when it offers none.
std::optional<QString> plainText(const Clipboard::Contents& contents);
// Whether it offers local files.
bool offersFiles(const Clipboard::Contents& contents);
// Forgets a pending restore (a test's clean slate).
void reset();
} // namespace PlainPaste

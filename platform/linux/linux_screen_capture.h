#pragma once

#include "platform/port/screen_capture.h"
#include "platform/port/system_links.h"

#include <QString>
#include <QStringList>

class AppCatalogue;

// Screenshots with `maim` (found on PATH), started with an argument list and not waited for. An
// area or a window is picked interactively (maim -s: drag an area or click a window); marking up
// opens the file in the user's image application once the capture is written.
class LinuxScreenCapture final : public ScreenCapture {
public:
    explicit LinuxScreenCapture(QString program = QStringLiteral("maim"));
    bool start(CaptureKind kind, const QString& path) override;
    // The "location" of the "com.apple.screencapture" domain (a leading "~" is the home folder),
    // else the user's Desktop.
    QString defaultFolder() override;

    static QStringList arguments(CaptureKind kind, const QString& path);

private:
    QString m_program;
};

// Links into the desktop's own tools: the first of a few known desktop entries that is installed,
// started through the application catalogue.
class LinuxSystemLinks final : public SystemLinks {
public:
    explicit LinuxSystemLinks(AppCatalogue* catalogue);
    bool available(SystemLink link) override;
    bool open(SystemLink link) override;
    // The desktop entry files that can stand for a link, most fitting first.
    static QStringList candidates(SystemLink link);

private:
    QString entry(SystemLink link);
    AppCatalogue* m_catalogue;
};

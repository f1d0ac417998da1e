#pragma once

#include "platform/port/login_items.h"

// Opening at login as an XDG autostart entry: ${XDG_CONFIG_HOME:-~/.config}/autostart/malvory.desktop.
// Enabled while the entry exists and is not hidden (Hidden=true).
class LinuxLoginItems : public LoginItems {
public:
    // executable: the absolute path the entry starts.
    explicit LinuxLoginItems(const QString& executable);

    static QString entryPath();
    // The entry's text for executable.
    static QByteArray entryText(const QString& executable);
    // One argument of an Exec line, quoted and escaped per the Desktop Entry rules.
    static QString quoteExecArgument(const QString& argument);

    Status status() override;
    bool registerMainApp(QString* error) override;
    bool unregisterMainApp(QString* error) override;

private:
    QString m_executable;
};

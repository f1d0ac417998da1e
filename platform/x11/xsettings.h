#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The string setting of that name ("Net/IconThemeName") in the value of an X settings daemon's
// _XSETTINGS_SETTINGS property; nothing when the value holds no such string setting, or is cut
// short or malformed before it is found.
std::optional<QString> xsettingsString(const QByteArray& settings, const QByteArray& name);

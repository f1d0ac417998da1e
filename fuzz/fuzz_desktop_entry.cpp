// Desktop entries any program of the user may write: the reader and the Exec= splitter.
#include "platform/x11/desktop_entries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entry
        = DesktopEntries::parse(bytes, QStringLiteral("/f/fuzz.desktop"), QStringLiteral("de_DE"))) {
        DesktopEntries::arguments(*entry);
    }
    DesktopEntry raw;
    raw.exec = QString::fromUtf8(bytes);
    raw.icon = QStringLiteral("icon");
    DesktopEntries::arguments(raw);
    return 0;
}

// Settings files and backups: the property-list reader on any bytes.
#include "platform/plist/plist.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    plist::ReadError error;
    if (const auto value = plist::readXml(bytes, &error)) {
        // What was read must write back (a settings file is saved from what was read).
        plist::readXml(plist::writeXml(*value));
    }
    return 0;
}

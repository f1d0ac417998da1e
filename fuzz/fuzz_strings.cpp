// Localizable.strings tables: the reader on any bytes.
#include "main/core/localization.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy ends in a zero byte, which the fuzzer's own buffer does not promise.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto table = Loc::readStrings(bytes)) {
        // Only the values of a table that parsed reach the placeholder scan.
        for (auto it = table->values.cbegin(); it != table->values.cend(); ++it) {
            Loc::placeholders(it.value());
        }
    }
    return 0;
}

// Window properties any X client may set: the 32-bit list, text and icon readers on any value.
#include "platform/x11/x11_display.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    XProperty p;
    p.type = data[0] & 1 ? 1 : 2;
    p.format = (data[0] >> 1) % 3 == 0 ? 8 : ((data[0] >> 1) % 3 == 1 ? 16 : 32);
    p.bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    p.text(1);
    const QList<quint32> words = p.words();
    iconFromWords(words);
    return 0;
}

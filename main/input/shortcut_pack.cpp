#include "main/input/shortcut_pack.h"

namespace ShortcutPack {

bool handle(quint16, bool, bool, bool, bool, bool)
{
    return false;
}

} // namespace ShortcutPack

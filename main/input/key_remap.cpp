#include "main/input/key_remap.h"

// Remapping arrives with the input hooks; until then there is nothing to set or clear.
void KeyRemap::apply()
{
}

void KeyRemap::clear()
{
}

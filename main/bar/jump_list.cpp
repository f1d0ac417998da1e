/*
 * Adds nothing: both arguments are ignored and the menu stays unchanged.
 */
#include "main/bar/jump_list.h"

namespace JumpList {
void add(QMenu*, const QString&)
{
}
}

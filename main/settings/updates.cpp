#include "main/settings/updates.h"

#include <cstdio>

// Updates arrive with their own subsystem; a check of nothing never passes.
bool Updates::selfTest()
{
    std::fputs("update check test is not available yet\n", stdout);
    return false;
}

void Updates::startWatching()
{
}

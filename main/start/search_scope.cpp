#include "main/start/search_scope.h"

#include <cstdio>

// The rule arrives with the Start menu's search; a check of nothing never passes.
bool SearchScope::selfTest()
{
    std::fputs("search scope check is not available yet\n", stdout);
    return false;
}

#include "platform/port/platform.h"

Platform& assemblePlatform()
{
    static Platform p;
    setPlatform(&p);
    return p;
}

#include "main/bar/weather.h"

Weather& Weather::shared()
{
    static Weather instance;
    return instance;
}

// Arrives with the tray's services.
void Weather::start()
{
}

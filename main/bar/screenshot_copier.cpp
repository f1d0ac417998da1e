#include "main/bar/screenshot_copier.h"

ScreenshotCopier& ScreenshotCopier::shared()
{
    static ScreenshotCopier instance;
    return instance;
}

// Arrives with the tray's services.
void ScreenshotCopier::start()
{
}

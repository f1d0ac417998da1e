#include "main/bar/clip_history.h"

ClipHistory& ClipHistory::shared()
{
    static ClipHistory instance;
    return instance;
}

// Arrives with the tray's services.
void ClipHistory::start()
{
}

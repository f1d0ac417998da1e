#include "main/bar/clip_history.h"

#include <QMenu>

ClipHistory& ClipHistory::shared()
{
    static ClipHistory instance;
    return instance;
}

// Arrives with the tray's services.
void ClipHistory::start()
{
}

// Empty until the history is kept.
QMenu* ClipHistory::menu()
{
    return new QMenu;
}

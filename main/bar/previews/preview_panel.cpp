/*
 * Sets the window flags and attributes that let the strip float and appear without being
 * activated.
 */
#include "main/bar/previews/preview_panel.h"

PreviewPanel::PreviewPanel()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
}

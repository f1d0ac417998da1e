/*
 * Passes the pointer's entry and exit on to optional callbacks, skipping any left unset.
 */
#include "main/bar/previews/hover_view.h"

HoverView::HoverView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void HoverView::enterEvent(QEnterEvent*)
{
    if (onEnter) {
        onEnter();
    }
}

void HoverView::leaveEvent(QEvent*)
{
    if (onExit) {
        onExit();
    }
}

#include "main/bar/preview.h"

#include "main/bar/task_button.h"
#include "main/bar/taskbar.h"

PreviewController::PreviewController(Taskbar* bar)
    : QObject(bar)
    , m_bar(bar)
{
}

void PreviewController::show(TaskButton* button)
{
    m_shownFor = button;
}

void PreviewController::hide()
{
    m_shownFor = nullptr;
}

void PreviewController::hoverStart(TaskButton*)
{
}

void PreviewController::hoverEnd()
{
}

TaskButton* PreviewController::shownFor() const
{
    return m_shownFor;
}

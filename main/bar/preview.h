#pragma once

#include <QObject>
#include <QPointer>

class TaskButton;
class Taskbar;

// The hover previews of one bar: a strip of window tiles above a task button. Built with the
// previews; until then it shows nothing and only remembers which button asked.
class PreviewController : public QObject {
    Q_OBJECT
public:
    explicit PreviewController(Taskbar* bar);

    void show(TaskButton* button);
    void hide();
    void hoverStart(TaskButton* button);
    void hoverEnd();
    // Whether the strip is on screen (the bar's auto-hide stays while it is).
    bool isVisible() const { return false; }
    // The button the strip was last asked to show, until hidden.
    TaskButton* shownFor() const;

private:
    QPointer<Taskbar> m_bar;
    QPointer<TaskButton> m_shownFor;
};

#pragma once

#include "main/bar/window_scan.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QMimeData;
class Taskbar;
class TrackingHold;

// The strip at the far end of the bar that shows the desktop; its first click acts even while
// another application is in front.
class ShowDesktopButton : public QWidget {
    Q_OBJECT
public:
    explicit ShowDesktopButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// File addresses of drags and opening dropped documents.
namespace FileDrop {
// The local files of a drag, in its order; empty when it carries none.
QStringList files(const QMimeData* data);
// Opens the documents with the application at appPath.
void open(const QStringList& files, const QString& appPath);
} // namespace FileDrop

// Holding dragged files over a task button brings its window forward after a while. Built with
// icon reordering and drag-hover; until then nothing comes forward.
class DragHover {
public:
    static DragHover& shared();
    void begin(const QList<WinItemRef>& items, Taskbar* bar);
    void cancel();
};

// A press on a bar button, followed until its release: a release without a sideways drag of more
// than 6 points is a click. While the press lasts the default timers wait (TrackingHold).
// Reordering by dragging is built with icon reordering.
class IconPress {
public:
    IconPress();
    ~IconPress();
    void press(QPoint globalPos);
    // True when the release makes a click. The timers go on waiting until end(), so that the click
    // acts before anything they would do.
    bool release(QPoint globalPos);
    void end();
    bool isPressed() const { return m_pressed; }

private:
    bool m_pressed = false;
    QPoint m_start;
    std::unique_ptr<TrackingHold> m_hold;
};

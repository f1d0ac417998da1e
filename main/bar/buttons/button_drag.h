#pragma once

#include "main/core/window_model.h"
#include "platform/port/scheduler.h"

#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class TrackingHold;

// What dragging does on and with the bar's buttons: files dragged over and dropped on them, and
// buttons dragged sideways to reorder them.

// File addresses of drags and opening dropped documents.
namespace FileDrop {
// The local files of a drag, in its order; empty when it carries none.
QStringList files(const QMimeData* data);
// Opens the documents with the application at appPath.
void open(const QStringList& files, const QString& appPath);
} // namespace FileDrop

// Holding dragged files over a task button brings its window forward after 0.7 s (the focused
// one, else the first not minimised, else the first, brought back), so that they can be dropped
// into it (raise: as its bar raises its windows). Off with the dragHover setting.
class DragHover {
public:
    static constexpr double delay = 0.7;
    static DragHover& shared();
    void begin(const QList<WinItemRef>& items, std::function<void(const WinItemRef&)> raise);
    void cancel();
    bool isPending() const { return m_timer.has_value(); }

private:
    std::optional<TimerId> m_timer;
};

// Reordering bar buttons by dragging them sideways within their row.
namespace IconDrag {
constexpr int threshold = 6;
// Where the icon at cur moves with the pointer at x: past every neighbour whose middle it has
// passed (strictly). middles holds each view's horizontal middle, none for a view that is no
// ordered icon.
qsizetype reorderTarget(const QList<std::optional<double>>& middles, qsizetype cur, double x);
// The stored order after a row was rearranged: the row's keys (each once) first, then the rest of
// the old order.
QStringList mergedOrder(const QStringList& rowKeys, const QStringList& oldOrder);
} // namespace IconDrag

// A press on a bar button, followed until its release: a release without a sideways drag of more
// than 6 points is a click; beyond that the press is a drag, which never clicks. While the press
// lasts the default timers wait (TrackingHold).
class IconPress {
public:
    IconPress();
    ~IconPress();
    void press(QPoint globalPos);
    // True while the press is a drag (it became one when the pointer went past the threshold).
    bool move(QPoint globalPos);
    // True when the release makes a click. The timers go on waiting until end(), so that the click
    // acts before anything they would do.
    bool release(QPoint globalPos);
    void end();
    bool isPressed() const { return m_pressed; }
    bool isDragging() const { return m_dragging; }

private:
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_start;
    std::unique_ptr<TrackingHold> m_hold;
};

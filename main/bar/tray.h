#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The notification area at the right end of a bar. Every bar has its own. Its buttons, probes
// and pop-overs are built with the tray; until then the strip is empty.
class Tray : public QObject {
    Q_OBJECT
public:
    Tray();
    ~Tray() override;

    // The strip the bar places; the bar's layout owns it.
    QWidget* view() const { return m_view; }
    // Stops the tray's timers and observers before its bar is thrown away.
    void teardown();
    bool tornDown() const { return m_tornDown; }
    // The calendar pop-over anchored at a view (the clock).
    void showCalendar(QWidget* from);

private:
    QPointer<QWidget> m_view;
    bool m_tornDown = false;
};

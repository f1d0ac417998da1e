#pragma once

#include "platform/port/app_catalogue.h"
#include "platform/port/geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>

class QLineEdit;
class QListWidget;
class QPushButton;

// The Start menu's window: a frameless panel above other windows that takes the keyboard while
// it is open (for its search field).
class StartPanel : public QWidget {
    Q_OBJECT
public:
    StartPanel();
    QLineEdit* searchField() const { return m_search; }
    QListWidget* results() const { return m_results; }
    QPushButton* pinButton() const { return m_pin; }
    QPushButton* powerButton() const { return m_power; }

private:
    QLineEdit* m_search;
    QListWidget* m_results;
    QPushButton* m_pin;
    QPushButton* m_power;
};

// What the Start menu needs of its bar, as callbacks, so that Start never includes the bar. Each may
// be empty: the Start menu then does without (no frames: the panel does not open).
struct StartBar {
    std::function<Rect()> screenFrame; // the bar's screen, interface coordinates
    std::function<Rect()> barFrame; // the bar's window, interface coordinates
    std::function<QList<InstalledApp>()> apps; // installed applications, as the bar read them
    std::function<void()> pinFolder; // the bar's pinFolder()
    std::function<void()> reloadPins; // after a pin or unpin: every bar shows the pins again
};

// The Start menu of one bar. Its panel is built hidden with its search field, result list, power
// button and the pin button that runs the bar's pinFolder(). The menu's content is built with the
// Start menu; this holds what the bar needs: opening, placing and closing it.
class StartController : public QObject {
    Q_OBJECT
public:
    // owner: the bar's object, which outlives the controller.
    StartController(QObject* owner, StartBar bar);
    ~StartController() override;

    StartPanel* panel() const { return m_panel; }
    const StartBar& bar() const { return m_bar; }

    // Open or close. A click that itself closed the panel (less than 0.3 s ago) does not reopen it.
    void toggle();
    void close();
    // When the panel was last closed (scheduler seconds).
    double lastClosed = -std::numeric_limits<double>::infinity();

    // Where the panel opens for a bar window: 8 points in from the screen's left edge, its bottom 6
    // points above the bar (its top 6 below a bar at the top). Interface coordinates.
    static Rect placement(const Rect& screenFrame, const Rect& barFrame, bool barTop, const Size& panelSize);
    static constexpr double reopenGuard = 0.3;
    static inline const Size panelSize { 640, 560 };

private:
    StartBar m_bar;
    QPointer<StartPanel> m_panel;
};

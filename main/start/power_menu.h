#pragma once

#include "main/start/start_tools.h"
#include "platform/port/session_power.h"
#include "platform/port/utility_apps.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AppCatalogue;
class QMenu;
class QMessageBox;
class QWidget;

// The Start button's pop-up menu: the system's tools, the shell's own tools, "always on", the
// keyboard layout, the settings, quitting, and the power commands. Built afresh every time it is
// shown, so every check mark and optional item follows the settings of that moment; an action or
// tool this machine does not offer is left out. The menu opens at once with what is known of the
// power commands: one whose answer has not come is shown disabled, and the rows follow the answers
// as they come. The menu's items run the operations below.
class PowerMenu : public QObject {
    Q_OBJECT
public:
    // Every port may be null: its items are then left out.
    PowerMenu(SessionPower* power, UtilityApps* utilities, AppCatalogue* catalogue);
    ~PowerMenu() override;
    // The application's, made once with its ports.
    static PowerMenu& shared();

    // Filled by main/app.
    StartTools tools;
    // How the shell ends; QCoreApplication::quit() unless a test says otherwise.
    std::function<void()> terminate;
    // Runs a confirmation modally: true when its first button was chosen. Tests answer instead.
    std::function<bool(QMessageBox&)> ask;
    // Tells the user that a power command failed, without waiting; by default an alert.
    std::function<void(const QString& message, const QString& informative)> report;
    // The alert's texts for an action that failed: what failed, and why.
    static std::pair<QString, QString> failureTexts(
        PowerAction action, PowerFailure why = PowerFailure::unexplained);

    QMenu* make(QWidget* parent = nullptr);

    void openApp(const QString& path);
    void openShortcuts();
    void openRun();
    void openTaskManager();
    void toggleAwake();
    void pickLayout(int raw);
    void openSettings();
    void confirmQuit();
    void lock();
    void sleep();
    void logOut();
    void restart();
    void shutDown();

    // The alert confirmQuit() shows: "Quit Malvory" and "Cancel", with "Don’t ask again".
    static QMessageBox* quitAlert(QWidget* parent = nullptr);
    // The confirmation before logging out, restarting or shutting down: the machine does it at
    // once, so the user says so first, as the system's own dialog would ask.
    static QMessageBox* powerAlert(PowerAction action, QWidget* parent = nullptr);

private:
    // Puts the power rows at the end of menu as the machine's answers now say.
    void fillPowerRows(QMenu* menu);
    void confirmAndPerform(PowerAction action);

    SessionPower* m_power;
    UtilityApps* m_utilities;
    AppCatalogue* m_catalogue;
    // The menus made and not yet destroyed, whose power rows follow late answers.
    QList<QPointer<QMenu>> m_menus;
    int m_changeHandler = 0;
    int m_failureHandler = 0;
};

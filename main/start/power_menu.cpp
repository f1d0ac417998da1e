/*
 * Builds the menu of system tools, program commands and power actions, and carries out what is
 * chosen in it. make assembles a new menu from the settings, the utilities found and the hooks in
 * tools; fillPowerRows then adds the power rows and replaces them whenever the power service
 * reports a change. Actions that end a session or the program pass through a question first, and
 * failures come back through a handler that shows a message. The menus made are remembered in
 * m_menus so that they can be updated in place.
 */
#include "main/start/power_menu.h"
#include "main/core/shared_instance.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "main/core/tracking_hold.h"
#include "main/input/key_layout.h"
#include "main/input/key_remap.h"
#include "main/settings/settings_window.h"
#include "main/start/shortcuts_window.h"
#include "main/start/workspaces.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <memory>

namespace {

// A row with a null title stands for a separator, and its app is then ignored.
struct UtilityRow {
    const char* title;
    UtilityApp app;
};

// The system's tools, in two groups.
constexpr UtilityRow utilityRows[] = {
    { "Activity Monitor (Task Manager)", UtilityApp::activityMonitor },
    { "Terminal", UtilityApp::terminal },
    { "Disk Utility", UtilityApp::diskUtility },
    { "Console (event logs)", UtilityApp::console },
    { "System Information", UtilityApp::systemInformation },
    { nullptr, UtilityApp::terminal },
    { "System Settings", UtilityApp::systemSettings },
    // A strings-table key, in the design's words; Linux.strings gives this desktop's.
    { "Finder", UtilityApp::fileManager },
};

// The desktop's themed icon standing for a symbol of the menu, drawn where the theme has none.
QIcon symbol(const char* themeName)
{
    return themeSymbol(QString::fromLatin1(themeName));
}

// A separator, unless the menu is empty or already ends in one (a group may have no items here).
void separate(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    if (!items.isEmpty() && !items.last()->isSeparator()) {
        menu->addSeparator();
    }
}

} // namespace

// Each of the three services may be null, and the rows that need it are then left out. A power
// service must outlive this object, because the destructor still calls it.
PowerMenu::PowerMenu(SessionPower* power, UtilityApps* utilities, AppCatalogue* catalogue)
    : m_power(power)
    , m_utilities(utilities)
    , m_catalogue(catalogue)
{
    // terminate, ask and report are replaceable defaults. The first two are called without a test,
    // so they must not be left empty; report may be.
    terminate = [] { QCoreApplication::quit(); };
    // Blocks until the box is answered. Only a button with the accept role counts as yes; Escape
    // or closing the box means no.
    ask = [](QMessageBox& box) {
        box.exec();
        return box.clickedButton() && box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
    };
    report = [](const QString& message, const QString& informative) {
        // Opened without waiting, so the failure handler returns at once. The box deletes itself
        // when it is closed.
        auto* box = new QMessageBox(QMessageBox::Warning, message, message);
        box->setInformativeText(informative);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    if (m_power) {
        m_failureHandler = m_power->addFailureHandler([this](PowerAction action, PowerFailure why) {
            const auto [message, informative] = failureTexts(action, why);
            if (report) {
                report(message, informative);
            }
        });
        m_changeHandler = m_power->addChangeHandler([this] {
            // Menus already destroyed have turned null in the list and must go first, because
            // fillPowerRows dereferences its argument.
            m_menus.removeAll(nullptr);
            for (const QPointer<QMenu>& menu : std::as_const(m_menus)) {
                fillPowerRows(menu);
            }
        });
    }
}

PowerMenu::~PowerMenu()
{
    // Both handlers capture this, so they have to be removed before the object goes.
    if (m_power) {
        m_power->removeChangeHandler(m_changeHandler);
        m_power->removeFailureHandler(m_failureHandler);
    }
}

// The two halves are chosen independently: the action gives the sentence on what failed, the cause
// gives the explanation. A sleep with noAnswer says that the computer could not go to sleep and
// that the session service did not answer in time.
std::pair<QString, QString> PowerMenu::failureTexts(PowerAction action, PowerFailure why)
{
    QString message;
    switch (action) {
    case PowerAction::lock:
        message = L(QStringLiteral("The screen could not be locked."));
        break;
    case PowerAction::sleep:
        message = L(QStringLiteral("The computer could not go to sleep."));
        break;
    case PowerAction::logOut:
        message = L(QStringLiteral("You could not be logged out."));
        break;
    case PowerAction::restart:
        message = L(QStringLiteral("The computer could not restart."));
        break;
    case PowerAction::shutDown:
        message = L(QStringLiteral("The computer could not shut down."));
        break;
    }
    QString informative;
    switch (why) {
    case PowerFailure::unexplained:
        informative = L(QStringLiteral("The system refused it or is not able to do it in this session."));
        break;
    case PowerFailure::unreachable:
        informative = L(QStringLiteral("The system's session service could not be reached."));
        break;
    case PowerFailure::noAnswer:
        informative = L(QStringLiteral("The system's session service did not answer in time."));
        break;
    case PowerFailure::noSession:
        informative = L(QStringLiteral("The system knows no login session of yours that it could end."));
        break;
    case PowerFailure::notAllowed:
        informative = L(QStringLiteral("The system does not allow you to do this."));
        break;
    }
    return { message, informative };
}

PowerMenu& PowerMenu::shared()
{
    return SharedInstance<PowerMenu>::get("PowerMenu");
}

// Makes a new menu at each call. The parent owns it; without a parent the caller does. The power
// rows come last because a refill appends them at the end, so anything added after them would end
// up above them at the next change.
QMenu* PowerMenu::make(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Connecting with this as the receiver ends the connection when the PowerMenu is destroyed,
    // even if the menu lives on.
    auto add = [&](const QString& title, const QIcon& icon, void (PowerMenu::*action)()) {
        QAction* item = menu->addAction(icon, title);
        connect(item, &QAction::triggered, this, action);
        return item;
    };

    for (const UtilityRow& row : utilityRows) {
        if (!row.title) {
            separate(menu);
            continue;
        }
        // A tool without a counterpart on this system gets no row. That can leave a group empty,
        // which is why separate is used here and not a plain separator.
        const std::optional<QString> path = m_utilities ? m_utilities->counterpart(row.app) : std::nullopt;
        if (!path) {
            continue;
        }
        QIcon icon;
        if (m_catalogue) {
            const QImage image = m_catalogue->icon(*path);
            // Without an image the row still appears, only bare. The scaling keeps proportions
            // inside 18 by 18: a 64 by 32 image becomes 18 by 9.
            if (!image.isNull()) {
                icon = QIcon(
                    QPixmap::fromImage(image.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            }
        }
        QAction* item = menu->addAction(icon, L(QString::fromUtf8(row.title)));
        item->setData(*path);
        const QString p = *path;
        connect(item, &QAction::triggered, this, [this, p] { openApp(p); });
    }
    separate(menu);

    add(L(QStringLiteral("Keyboard Shortcuts")), symbol("input-keyboard"), &PowerMenu::openShortcuts);
    // Needs both the setting and the hook. The hooks in tools have to be set before make is
    // called, since a row left out is not added to this menu later.
    if (Settings::runDialog() && tools.openRun) {
        add(L(QStringLiteral("Run…")), symbol("system-run"), &PowerMenu::openRun);
    }
    if (Settings::taskManager() && tools.openTaskManager) {
        add(L(QStringLiteral("Task Manager")), symbol("utilities-system-monitor"),
            &PowerMenu::openTaskManager);
    }
    if (Settings::workspaces()) {
        QMenu* workspaces = Workspaces::submenu(menu);
        workspaces->setTitle(L(QStringLiteral("Workspaces")));
        workspaces->setIcon(symbol("view-grid"));
        menu->addMenu(workspaces);
    }
    menu->addSeparator();

    if (tools.toggleAwake) {
        QAction* awake = add(L(QStringLiteral("Always on (no sleep)")), symbol("weather-clear-night"),
            &PowerMenu::toggleAwake);
        awake->setCheckable(true);
        // Shows the state at the moment the menu is built; without awakeIsOn it counts as off.
        awake->setChecked(tools.awakeIsOn && tools.awakeIsOn());
    }
    QMenu* layouts = menu->addMenu(symbol("input-keyboard"), L(QStringLiteral("Keyboard layout")));
    const int stored = Settings::keyLayout();
    for (const KeyLayout layout : KeyLayouts::offered()) {
        const int raw = static_cast<int>(layout);
        QAction* item = layouts->addAction(KeyLayouts::title(layout));
        item->setData(raw);
        item->setCheckable(true);
        // The tick goes to the layout whose number equals the stored one. If the stored number is
        // not among those offered, no item is ticked.
        item->setChecked(stored == raw);
        connect(item, &QAction::triggered, this, [this, raw] { pickLayout(raw); });
    }
    if (tools.updateItem) {
        // The hook may return null when there is nothing to offer, and then no row is added.
        if (QAction* offer = tools.updateItem(menu)) {
            menu->addAction(offer);
        }
    }
    add(L(QStringLiteral("Malvory Settings…")), symbol("preferences-system"), &PowerMenu::openSettings);
    // It asks first: the question runs once the menu has closed, not inside its click.
    afterChoosing(menu->addAction(L(QStringLiteral("Quit Malvory"))), this, [this] { confirmQuit(); });

    if (m_power) {
        // What the machine offers may have changed since the last menu; the answers update this one.
        m_power->refresh();
        // Dropping destroyed menus here keeps the list from growing with each menu opened. The new
        // one is filled below from what is known now, and answers that arrive later reach it
        // through the change handler.
        m_menus.removeAll(nullptr);
        m_menus << menu;
    }
    fillPowerRows(menu);
    return menu;
}

// Can be called any number of times on the same menu: it takes out the rows it marked before and
// appends a fresh set built from the current answers.
void PowerMenu::fillPowerRows(QMenu* menu)
{
    static const char* const powerRowMark = "powerRow";
    for (QAction* a : menu->actions()) {
        if (a->property(powerRowMark).toBool()) {
            // The row leaves the menu at once, so old and new never show together, but the object
            // is deleted only later, in case one of its own signals is still being delivered.
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    struct PowerRow {
        const char* title;
        const char* icon;
        PowerAction action;
        void (PowerMenu::*run)();
        // Asks before it acts, so runs once the menu has closed.
        bool asks;
    };
    static const PowerRow powerRows[] = {
        { "Lock Screen", "system-lock-screen", PowerAction::lock, &PowerMenu::lock, false },
        { "Sleep", "system-suspend", PowerAction::sleep, &PowerMenu::sleep, false },
        { "Log Out…", "system-log-out", PowerAction::logOut, &PowerMenu::logOut, true },
        { "Restart…", "system-reboot", PowerAction::restart, &PowerMenu::restart, true },
        { "Shut Down…", "system-shutdown", PowerAction::shutDown, &PowerMenu::shutDown, true },
    };
    QList<QAction*> rows;
    for (const PowerRow& row : powerRows) {
        // There are three answers: true gives an enabled row, false gives none, and an empty one
        // gives a disabled row. Without a power service each row counts as false, so neither rows
        // nor a separator appear.
        const std::optional<bool> offered
            = m_power ? m_power->offers(row.action) : std::optional<bool>(false);
        // An empty optional does not equal false, so an answer still unknown passes this test.
        if (offered == false) {
            continue;
        }
        QAction* item = new QAction(symbol(row.icon), L(QString::fromUtf8(row.title)), menu);
        // Not known yet (or the system stopped answering): shown, but not to be chosen.
        item->setEnabled(offered.has_value());
        if (row.asks) {
            afterChoosing(item, this, [this, run = row.run] { (this->*run)(); });
        } else {
            connect(item, &QAction::triggered, this, row.run);
        }
        rows << item;
    }
    // The separator is made only when rows follow it. It joins the list so that it gets the mark
    // as well; unmarked, it would stay behind and another would be added at each refill.
    if (!rows.isEmpty()) {
        rows.prepend(new QAction(menu));
        rows.first()->setSeparator(true);
    }
    for (QAction* item : rows) {
        item->setProperty(powerRowMark, true);
        menu->addAction(item);
    }
}

void PowerMenu::openApp(const QString& path)
{
    if (m_catalogue && !path.isEmpty()) {
        m_catalogue->launch(path);
    }
}

void PowerMenu::openShortcuts()
{
    ShortcutsWindow::shared().show();
}

void PowerMenu::openRun()
{
    // Tested again at the click, because the hook may have been cleared since the menu was built.
    if (tools.openRun) {
        tools.openRun();
    }
}

void PowerMenu::openTaskManager()
{
    if (tools.openTaskManager) {
        tools.openTaskManager();
    }
}

void PowerMenu::toggleAwake()
{
    if (tools.toggleAwake) {
        tools.toggleAwake();
    }
}

void PowerMenu::pickLayout(int raw)
{
    // Stored before apply is called, as apply is not handed the choice.
    Settings::setKeyLayout(raw);
    KeyRemap::apply();
}

void PowerMenu::openSettings()
{
    SettingsWindow::shared().show();
}

// Without a parent the caller owns the box. The check box is part of the contract: confirmQuit
// reads it without testing for null.
QMessageBox* PowerMenu::quitAlert(QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Question);
    box->setText(L(QStringLiteral("Quit Malvory?")));
    box->setInformativeText(L(QStringLiteral(
        "The taskbar, Start menu and Alt + Tab will stop until you open Malvory again. To reopen it, press "
        "Command + Space, type Malvory and press Enter.")));
    QPushButton* quit = box->addButton(L(QStringLiteral("Quit Malvory")), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(L(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    // Enter quits and Escape cancels. In powerAlert both keys cancel, since there unsaved work in
    // other applications is at stake.
    box->setDefaultButton(quit);
    box->setEscapeButton(cancel);
    box->setCheckBox(new QCheckBox(L(QStringLiteral("Don’t ask again")), box));
    return box;
}

void PowerMenu::confirmQuit()
{
    // With the question turned off, the program ends at once.
    if (!Settings::confirmQuit()) {
        terminate();
        return;
    }
    std::unique_ptr<QMessageBox> box(quitAlert());
    // Cancelling returns before the check box is read, so ticking it and then cancelling leaves
    // the setting as it was.
    if (!ask(*box)) {
        return;
    }
    // Saved before terminate, which may not return to this point.
    if (box->checkBox()->isChecked()) {
        Settings::setConfirmQuit(false);
    }
    terminate();
}

QMessageBox* PowerMenu::powerAlert(PowerAction action, QWidget* parent)
{
    QString text, button;
    switch (action) {
    case PowerAction::logOut:
        text = L(QStringLiteral("Log out now?"));
        button = L(QStringLiteral("Log Out"));
        break;
    case PowerAction::restart:
        text = L(QStringLiteral("Restart now?"));
        button = L(QStringLiteral("Restart"));
        break;
    // Every action other than logging out and restarting gets the wording for shutting down, so
    // lock and sleep, which ask nothing, must not be passed here.
    default:
        text = L(QStringLiteral("Shut down now?"));
        button = L(QStringLiteral("Shut Down"));
        break;
    }
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Question);
    box->setText(text);
    box->setInformativeText(
        L(QStringLiteral("Open applications will be closed, and changes not saved in them may be lost.")));
    box->addButton(button, QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(L(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

// Waits for the answer and performs the action only on a yes. Without a power service no question
// is shown, since nothing could follow it. A failure does not come back here but through the
// failure handler.
void PowerMenu::confirmAndPerform(PowerAction action)
{
    if (!m_power) {
        return;
    }
    std::unique_ptr<QMessageBox> box(powerAlert(action));
    if (ask(*box)) {
        m_power->perform(action);
    }
}

void PowerMenu::lock()
{
    // Locking and sleeping close no applications, so they run without a question.
    if (m_power) {
        m_power->perform(PowerAction::lock);
    }
}

void PowerMenu::sleep()
{
    if (m_power) {
        m_power->perform(PowerAction::sleep);
    }
}

void PowerMenu::logOut()
{
    // fillPowerRows connects this through afterChoosing, as it does restart and shutDown, so that
    // the blocking question opens only after the menu has closed.
    confirmAndPerform(PowerAction::logOut);
}

void PowerMenu::restart()
{
    confirmAndPerform(PowerAction::restart);
}

void PowerMenu::shutDown()
{
    confirmAndPerform(PowerAction::shutDown);
}

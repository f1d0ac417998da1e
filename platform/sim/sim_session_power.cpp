/*
 * Lets a test change which power commands are offered, and maps each utility to a fixed path that
 * counts as present only while the catalogue knows it. Power answers are kept as exceptions to a
 * default of true, and a real change is reported through changed().
 */
#include "sim_session_power.h"

#include "platform/port/app_catalogue.h"

void SimSessionPower::setOffered(PowerAction action, std::optional<bool> offered)
{
    // An action not set before counts as offered, so setting it to true reports nothing. An
    // unknown answer differs from both true and false, so moving to or from it is reported.
    if (m_offered.value(action, true) == offered) {
        return;
    }
    m_offered.insert(action, offered);
    changed();
}

QString SimUtilityApps::path(UtilityApp app)
{
    switch (app) {
    case UtilityApp::activityMonitor:
        return QStringLiteral("/System/Applications/Utilities/Activity Monitor.app");
    case UtilityApp::terminal:
        return QStringLiteral("/System/Applications/Utilities/Terminal.app");
    case UtilityApp::diskUtility:
        return QStringLiteral("/System/Applications/Utilities/Disk Utility.app");
    case UtilityApp::console:
        return QStringLiteral("/System/Applications/Utilities/Console.app");
    case UtilityApp::systemInformation:
        return QStringLiteral("/System/Applications/Utilities/System Information.app");
    case UtilityApp::systemSettings:
        return QStringLiteral("/System/Applications/System Settings.app");
    case UtilityApp::fileManager:
        return QStringLiteral("/System/Library/CoreServices/Finder.app");
    case UtilityApp::windowManagerSettings:
        return QStringLiteral("/usr/share/applications/xfce-wm-settings.desktop");
    case UtilityApp::mouseSettings:
        return QStringLiteral("/usr/share/applications/xfce-mouse-settings.desktop");
    case UtilityApp::keyboardSettings:
        return QStringLiteral("/usr/share/applications/xfce-keyboard-settings.desktop");
    case UtilityApp::powerSettings:
        return QStringLiteral("/usr/share/applications/xfce4-power-manager-settings.desktop");
    }
    return {};
}

std::optional<QString> SimUtilityApps::counterpart(UtilityApp app)
{
    const QString p = path(app);
    // Looked up on each call, so a change in the catalogue shows at the next request.
    if (!m_catalogue.application(p)) {
        return std::nullopt;
    }
    return p;
}

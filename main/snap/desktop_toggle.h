#pragma once

#include "platform/port/accessibility.h"
#include "platform/port/workspace.h"

#include <QList>

#include <optional>

// Show the desktop, and put it back: the first toggle brings the file manager to the front, hides
// every other ordinary application and minimises the file manager's windows, remembering what it
// hid; the next toggle brings back exactly those, and nothing else. Main thread only.
class DesktopToggle {
public:
    // The application's, made once with its ports.
    static DesktopToggle& shared();
    DesktopToggle(Workspace& workspace, Accessibility& accessibility);

    void toggle();

    // What the last show took away and the next toggle may bring back.
    const QList<AppRef>& hiddenApps() const { return m_hiddenApps; }
    const QList<AxElement>& minimizedFileManager() const { return m_minimizedFileManager; }

    // Whether these are the ports it acts through.
    bool uses(Workspace* workspace, Accessibility* accessibility) const
    {
        return &m_workspace == workspace && &m_ax == accessibility;
    }

private:
    Workspace& m_workspace;
    Accessibility& m_ax;
    QList<AppRef> m_hiddenApps;
    QList<AxElement> m_minimizedFileManager;
    // What was active before the desktop was shown, made active again when it is put back.
    AppRef m_wasFront;
    std::optional<AxElement> m_wasFocused;
};

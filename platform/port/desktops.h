#pragma once

#include "accessibility.h"
#include "geometry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

#include <optional>

// One entry of the window system's list of windows (front first).
struct ListedWindow {
    quint32 number = 0;
    qint32 pid = 0;
    int layer = 0; // 0: an ordinary application window
    bool onScreen = false;
    Rect bounds; // Accessibility coordinates
};

// The desktops (workspaces) of the window system and what the switcher needs to reach windows on
// desktops not in view. Every member may be missing on a system (see available()); a missing one
// gives an empty answer. Callable from any thread.
class Desktops {
public:
    // Which groups of calls this system has.
    struct Calls {
        bool connection = false;
        bool windowDesktops = false;
        bool desktopList = false;
        bool windowLookup = false;
        bool bringForward = false;
    };
    virtual ~Desktops() = default;
    virtual Calls available() = 0;

    // Each desktop's identifier, per display in the system's order, and those in view.
    struct Display {
        std::optional<quint64> current;
        QList<std::optional<quint64>> desktops; // none: an entry without a numeric identifier
    };
    virtual std::optional<QList<Display>> displays() = 0;
    // The desktops the window is on, in the system's order.
    virtual QList<quint64> desktopsOf(quint32 window) = 0;
    // The window list; onScreenOnly leaves out windows not drawn now.
    virtual QList<ListedWindow> windowList(bool onScreenOnly) = 0;

    // Window lookup. A system that can name a window's element at once answers directElement;
    // one that cannot answers elementForToken, a probe by the 20-byte remote token.
    virtual bool lookupIsDirect() = 0;
    virtual std::optional<AxElement> directElement(qint32 pid, quint32 window) = 0;
    virtual std::optional<AxElement> elementForToken(const QByteArray& token) = 0;

    // Brings the process to the front with that window, across desktops. False when it could not.
    virtual bool bringForward(qint32 pid, quint32 window) = 0;
};

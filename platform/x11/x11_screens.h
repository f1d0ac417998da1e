#pragma once

#include "platform/port/screens.h"

#include <QHash>
#include <QRect>

#include <array>
#include <memory>
#include <mutex>

class X11Desktop;

// The screens of an X11 desktop: its XRandR monitors, the primary one first. A screen's visible
// frame leaves out what other programs' docks reserve with their struts (the shell's own bars are
// not counted: the shell subtracts its bar itself). The work area X offers spans every monitor at
// once, so it is of no use here; struts are read per window.
class X11Screens : public Screens {
public:
    explicit X11Screens(X11Desktop& desktop);
    ~X11Screens() override;

    QList<ScreenInfo> screens() override;
    ObserverId observeChanges(std::function<void()> handler) override;
    void removeObserver(ObserverId id) override;

    // The part of a monitor (root coordinates) that the struts leave, each strut given as
    // _NET_WM_STRUT_PARTIAL orders it, against a root of the given size.
    static QRect usableArea(const QRect& monitor, const QList<std::array<quint32, 12>>& struts, QSize root);

private:
    X11Desktop& m_desktop;
    std::mutex m_lock;
    QHash<ObserverId, std::function<void()>> m_observers;
    ObserverId m_next = 1;
    std::shared_ptr<bool> m_alive;
};

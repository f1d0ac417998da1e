#pragma once

#include "main/core/window_model.h"
#include "main/snap/snap_bars.h"
#include "platform/sim/sim_desktop.h"

// A bar as snapping sees it, over the simulated world: every window of every application, front
// first, as the heartbeat would list them; counts the refreshes asked for.
class WorldBars : public SnapBars {
public:
    explicit WorldBars(SimDesktop& sim)
        : m_sim(sim)
    {
    }
    QList<WinItemRef> listWindows() override
    {
        QList<WinItemRef> out;
        for (quint32 wid : m_sim.world().frontToBack()) {
            const std::optional<SimWindowInfo> w = m_sim.world().window(wid);
            out.append(std::make_shared<WinItem>(
                w->element, m_sim.world().runningApp(w->pid), w->title, w->minimized));
        }
        return out;
    }
    void refreshSoon() override { ++refreshes; }
    int refreshes = 0;

private:
    SimDesktop& m_sim;
};

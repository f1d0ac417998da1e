/*
 * Passes screen queries and observer registration straight to a shared SimWorld and keeps no
 * screen state of its own. Holding the world by shared pointer keeps it alive as long as this
 * object.
 */
#pragma once

#include "platform/port/screens.h"
#include "sim_world.h"

#include <memory>

// The screens of the simulated world; SimWorld::setScreens changes them.
class SimScreens final : public Screens {
public:
    explicit SimScreens(std::shared_ptr<SimWorld> world)
        : m_world(std::move(world))
    {
    }
    QList<ScreenInfo> screens() override { return m_world->screens(); }
    ObserverId observeChanges(std::function<void()> handler) override
    {
        return m_world->observeScreens(std::move(handler));
    }
    void removeObserver(ObserverId id) override { m_world->removeObserver(id); }

private:
    std::shared_ptr<SimWorld> m_world;
};

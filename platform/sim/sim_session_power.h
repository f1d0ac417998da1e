#pragma once

#include "platform/port/session_power.h"
#include "platform/port/utility_apps.h"

#include <QHash>
#include <QList>
#include <QSet>

class AppCatalogue;

// The simulated machine offers every power command until a test takes one away, and keeps what was
// asked of it.
class SimSessionPower final : public SessionPower {
public:
    bool offers(PowerAction action) override { return !m_missing.contains(action); }
    void perform(PowerAction action) override { m_performed << action; }

    void setOffered(PowerAction action, bool offered);
    const QList<PowerAction>& performed() const { return m_performed; }

private:
    QSet<PowerAction> m_missing;
    QList<PowerAction> m_performed;
};

// The simulated system's tools are the macOS applications at their usual paths, offered while the
// simulated catalogue has them installed.
class SimUtilityApps final : public UtilityApps {
public:
    explicit SimUtilityApps(AppCatalogue& catalogue)
        : m_catalogue(catalogue)
    {
    }
    std::optional<QString> counterpart(UtilityApp app) override;
    static QString path(UtilityApp app);

private:
    AppCatalogue& m_catalogue;
};

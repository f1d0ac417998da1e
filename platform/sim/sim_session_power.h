#pragma once

#include "platform/port/session_power.h"
#include "platform/port/utility_apps.h"

#include <QHash>
#include <QList>
#include <QSet>

class AppCatalogue;

// The simulated machine offers every power command until a test takes one away or makes its answer
// unknown (a service that does not answer), and keeps what was asked of it.
class SimSessionPower final : public SessionPower {
public:
    std::optional<bool> offers(PowerAction action) override { return m_offered.value(action, true); }
    void refresh() override { ++m_refreshes; }
    void perform(PowerAction action) override
    {
        m_performed << action;
        if (m_failing.contains(action)) {
            failed(action);
        }
    }
    // The action is refused from now on.
    void setFailing(PowerAction action) { m_failing.insert(action); }

    // Nothing: the answer is not known. Reports the change as an answer that came late would.
    void setOffered(PowerAction action, std::optional<bool> offered);
    const QList<PowerAction>& performed() const { return m_performed; }
    int refreshes() const { return m_refreshes; }

private:
    QHash<PowerAction, std::optional<bool>> m_offered;
    QList<PowerAction> m_performed;
    QSet<PowerAction> m_failing;
    int m_refreshes = 0;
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

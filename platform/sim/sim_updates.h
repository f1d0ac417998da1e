#pragma once

#include "platform/port/updater.h"

#include <QHash>
#include <QStringList>

class Scheduler;

// A simulated updater: it records what the shell asks of it, and a test makes it report what a
// check found through its delegate.
class SimUpdater final : public Updater {
public:
    explicit SimUpdater(UpdaterDelegate& delegate)
        : m_delegate(delegate)
    {
    }
    void start() override { m_calls << QStringLiteral("start"); }
    void checkByUser() override { m_calls << QStringLiteral("checkByUser"); }
    void checkInBackground() override { m_calls << QStringLiteral("checkInBackground"); }
    bool checking() const override { return m_checking; }
    bool automaticChecks() const override { return m_checks; }
    void setAutomaticChecks(bool on) override
    {
        m_checks = on;
        m_calls << QStringLiteral("checks=%1").arg(on);
    }
    bool automaticDownloads() const override { return m_downloads; }
    void setAutomaticDownloads(bool on) override
    {
        m_downloads = on;
        m_calls << QStringLiteral("downloads=%1").arg(on);
    }
    bool sendsSystemProfile() const override { return m_profile; }
    void setSendsSystemProfile(bool on) override
    {
        m_profile = on;
        m_calls << QStringLiteral("profile=%1").arg(on);
    }
    void setUserAgent(const QString& text) override { m_userAgent = text; }

    UpdaterDelegate& delegate() { return m_delegate; }
    const QStringList& calls() const { return m_calls; }
    QString userAgent() const { return m_userAgent; }
    void setChecking(bool on) { m_checking = on; }
    void setSendsSystemProfileQuietly(bool on) { m_profile = on; }

private:
    UpdaterDelegate& m_delegate;
    QStringList m_calls;
    QString m_userAgent;
    bool m_checks = true;
    bool m_downloads = false;
    bool m_profile = false;
    bool m_checking = false;
};

// The simulated framework: an information list a test sets, and the updaters it made.
class SimUpdateFramework final : public UpdateFramework {
public:
    SimUpdateFramework();
    UpdateInfo info() const override { return m_info; }
    std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) override;

    void setInfo(const UpdateInfo& info) { m_info = info; }
    UpdateInfo& editInfo() { return m_info; }
    int made() const { return m_made; }
    // The last updater made, while it lives.
    SimUpdater* updater() const { return m_last; }
    void forget(SimUpdater* updater)
    {
        if (m_last == updater) {
            m_last = nullptr;
        }
    }

private:
    UpdateInfo m_info;
    int m_made = 0;
    SimUpdater* m_last = nullptr;
};

// The user's presence on the virtual clock: input happens when a test says so, and the screen saver
// or the lock comes when a test calls goAway().
class SimSessionActivity final : public SessionActivity {
public:
    explicit SimSessionActivity(Scheduler& scheduler);
    std::optional<double> secondsSinceInput() const override;
    ObserverId observeAway(std::function<void()> handler) override;
    void removeObserver(ObserverId id) override { m_observers.remove(id); }

    void input(); // a key or pointer event now
    void goAway(); // the screen saver starts, or the session locks
    void setKnown(bool known) { m_known = known; }
    int observerCount() const { return int(m_observers.size()); }

private:
    Scheduler& m_scheduler;
    double m_lastInput;
    bool m_known = true;
    QHash<ObserverId, std::function<void()>> m_observers;
    ObserverId m_next = 1;
};

/*
 * Supplies an update framework whose updaters record the requests made to them, and a presence
 * source driven by the scheduler's clock. Each updater handed out wraps a recording one, and the
 * framework keeps a plain pointer to the newest inner updater until the wrapper's destructor
 * withdraws it. The framework must therefore outlive its updaters. Away notices go through the
 * scheduler, while input times are read from its clock directly.
 */
#include "sim_updates.h"

#include "platform/port/scheduler.h"

namespace {
// A simulated updater that tells its framework when it goes.
class TrackedUpdater final : public Updater {
public:
    TrackedUpdater(SimUpdateFramework& framework, UpdaterDelegate& delegate)
        : m_framework(framework)
        , m_inner(delegate)
    {
    }
    // The body runs before m_inner is destroyed, so the address is still good for the comparison
    // in forget(). An older updater that goes after a newer one was made leaves the newer pointer
    // in place.
    ~TrackedUpdater() override { m_framework.forget(&m_inner); }
    void start() override { m_inner.start(); }
    void checkByUser() override { m_inner.checkByUser(); }
    void checkInBackground() override { m_inner.checkInBackground(); }
    bool checking() const override { return m_inner.checking(); }
    bool automaticChecks() const override { return m_inner.automaticChecks(); }
    void setAutomaticChecks(bool on) override { m_inner.setAutomaticChecks(on); }
    bool automaticDownloads() const override { return m_inner.automaticDownloads(); }
    void setAutomaticDownloads(bool on) override { m_inner.setAutomaticDownloads(on); }
    bool sendsSystemProfile() const override { return m_inner.sendsSystemProfile(); }
    void setSendsSystemProfile(bool on) override { m_inner.setSendsSystemProfile(on); }
    void setUserAgent(const QString& text) override { m_inner.setUserAgent(text); }
    SimUpdater& inner() { return m_inner; }

private:
    SimUpdateFramework& m_framework;
    SimUpdater m_inner;
};
} // namespace

SimUpdateFramework::SimUpdateFramework()
{
    m_info.feed = QStringLiteral("http://127.0.0.1:8089/appcast.json");
    m_info.releaseFeed = QStringLiteral("https://updates.malvory.org/linux/appcast.json");
    m_info.signingKey = QStringLiteral("PLACEHOLDER-update-signing-key");
    m_info.sendsSystemProfile = false;
    m_info.installsWithoutAsking = false;
    m_info.verifiesBeforeUnpacking = true;
    m_info.frameworkName = QStringLiteral("Malvory Updater");
    m_info.frameworkVersion = QStringLiteral("1.0");
    m_info.frameworkFile = QStringLiteral("/usr/bin/malvory");
    m_info.programFile = QStringLiteral("/usr/bin/malvory");
}

std::unique_ptr<Updater> SimUpdateFramework::makeUpdater(UpdaterDelegate& delegate)
{
    auto updater = std::make_unique<TrackedUpdater>(*this, delegate);
    // The inner updater is exposed, since the caller owns the wrapper and tests need the recorded
    // calls.
    m_last = &updater->inner();
    ++m_made;
    return updater;
}

SimSessionActivity::SimSessionActivity(Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_lastInput(scheduler.now())
{
}

std::optional<double> SimSessionActivity::secondsSinceInput() const
{
    if (!m_known) {
        return std::nullopt;
    }
    return m_scheduler.now() - m_lastInput;
}

ObserverId SimSessionActivity::observeAway(std::function<void()> handler)
{
    const ObserverId id = m_next++;
    m_observers.insert(id, std::move(handler));
    return id;
}

void SimSessionActivity::input()
{
    m_lastInput = m_scheduler.now();
}

void SimSessionActivity::goAway()
{
    for (const auto& handler : std::as_const(m_observers)) {
        // The posted task owns a copy of the handler, so an observer removed after goAway() but
        // before delivery is still called.
        auto h = handler;
        m_scheduler.post([h] { h(); });
    }
}

#include "main/core/settings.h"
#include "main/input/wheel_zoom.h"
#include "main/switch/switcher_keys.h"
#include "platform/sim/sim_desktop.h"

#include <benchmark/benchmark.h>

// The tap's callback runs for every key the user types: here the path of a plain letter with the
// switcher closed (the common case: settings read, the shortcut table asked, the event passed on),
// and of Tab while the switcher is open.
namespace {

class IdleSwitcher : public SwitcherInput {
public:
    bool open = false;
    bool isOpen() const override { return open; }
    bool searching() const override { return false; }
    bool sticky() const override { return false; }
    bool leftToFront() const override { return false; }
    std::optional<int> slotForKey(quint16 k) const override
    {
        return k == 48 ? std::optional<int>(0) : std::nullopt;
    }
    QList<quint16> slotKeys() const override { return { 48 }; }
    void step(bool, int, bool) override { }
    void commit() override { }
    void cancel() override { }
    void move(Move) override { }
    void pick(int) override { }
    void act(Act) override { }
    void commitAndSnap(SnapZone) override { }
    void beginSearch() override { }
    void searchType(const QString&) override { }
    void searchBackspace() override { }
    void searchEscape() override { }
};

void dispatch(benchmark::State& state, bool switcherOpen, quint16 key, quint64 flags)
{
    SimDesktop sim;
    sim.install();
    Settings::setKeyLayout(2);
    IdleSwitcher switcher;
    switcher.open = switcherOpen;
    WheelZoom tap(&sim.eventTap(), sim.scheduler());
    SwitcherKeys keys(switcher);
    tap.targets().switcher = &keys;
    InputEvent e;
    e.type = InputType::KeyDown;
    e.keyCode = key;
    e.flags = flags;
    e.characters = QStringLiteral("k");
    long events = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tap.callback(e));
        sim.scheduler().runPending();
        ++events;
    }
    state.counters["keys/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}

void plainLetter(benchmark::State& state)
{
    dispatch(state, false, 40, 0);
}
void tabInOpenSwitcher(benchmark::State& state)
{
    dispatch(state, true, 48, 0x80000);
}

} // namespace

BENCHMARK(plainLetter);
BENCHMARK(tabInOpenSwitcher);

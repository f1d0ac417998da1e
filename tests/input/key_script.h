#pragma once

#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/input/wheel_zoom.h"
#include "main/switch/switcher_keys.h"
#include "platform/sim/sim_desktop.h"
#include "tests/test_printers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// A switcher that writes down what it is asked, in the words of its interface.
class RecordingSwitcher : public SwitcherInput {
public:
    bool open = false;
    bool search = false;
    bool stay = false;
    bool viewerInFront = false;
    QHash<quint16, int> slots { { 48, 0 }, { 50, 1 } }; // Tab, and the key above it
    QStringList calls;

    bool isOpen() const override { return open; }
    bool searching() const override { return search; }
    bool sticky() const override { return search || stay; }
    bool leftToFront() const override { return viewerInFront; }
    std::optional<int> slotForKey(quint16 k) const override
    {
        return slots.contains(k) ? std::optional<int>(slots.value(k)) : std::nullopt;
    }
    QList<quint16> slotKeys() const override { return slots.keys(); }

    void step(bool back, int slot, bool stayOpen) override
    {
        calls << QStringLiteral("step(%1,%2,%3)").arg(back).arg(slot).arg(stayOpen);
        open = true;
        stay = stay || stayOpen;
    }
    void commit() override { close(QStringLiteral("commit")); }
    void cancel() override { close(QStringLiteral("cancel")); }
    void move(Move m) override
    {
        static const char* names[] = { "next", "back", "up", "down" };
        calls << QStringLiteral("move(%1)").arg(QLatin1String(names[int(m)]));
    }
    void pick(int tile) override { calls << QStringLiteral("pick(%1)").arg(tile); }
    void act(Act a) override
    {
        static const char* names[] = { "close", "minimize", "fullScreen", "hide", "quit" };
        calls << QStringLiteral("act(%1)").arg(QLatin1String(names[int(a)]));
    }
    void commitAndSnap(SnapZone z) override
    {
        calls << QStringLiteral("commitAndSnap(%1)").arg(int(z));
        open = false;
    }
    void beginSearch() override
    {
        calls << QStringLiteral("beginSearch");
        search = true;
    }
    void searchType(const QString& t) override { calls << QStringLiteral("type(%1)").arg(t); }
    void searchBackspace() override { calls << QStringLiteral("backspace"); }
    void searchEscape() override { calls << QStringLiteral("searchEscape"); }

private:
    void close(const QString& what)
    {
        calls << what;
        open = search = stay = false;
    }
};

// The tap on the simulated desktop, with every target recording, and a small script language for
// what the user does:
//   "mods ctrl+opt"   the held modifiers become exactly these (one flags-changed event; "mods -" none)
//   "key tab opt"     a key-down of tab with these modifiers held ("-" or left out: none)
//   "repeat d ctrl"   the same as an autorepeat
//   "click", "rclick", "up"    left down, right down, left up
//   "wheel ctrl 3"    a wheel tick with these modifiers and this line delta
//   "button 3", "buttonup 3"   other mouse button down/up
//   "wait 0.7"        virtual seconds pass
// run() answers one letter per event: p passed, s swallowed, c changed; and queued work runs after
// each event, as the main queue would right after the callback.
class KeyScriptTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString run(const QString& script);
    // What the targets were asked, in order.
    QStringList calls() const;
    // Keys the shell posted: "cmd+=" style, one per press.
    QStringList posted();

    static quint64 parseMods(const QString& text);
    static InputEvent keyEvent(const QString& key, quint64 flags, bool repeat);

    SimDesktop sim;
    RecordingSwitcher switcher;
    // The switcher's own key meanings over the recorder, as the shell wires them.
    SwitcherKeys switcherKeys { switcher };
    QStringList actions;
    bool titleBarTakes = false;
    std::optional<QString> front;
    std::unique_ptr<WheelZoom> tap;
    quint64 held = 0;
};

/*
 * Turns the small script language into input events, delivers them to the simulated tap and writes
 * down what happened as short text. SetUp connects recording targets to the tap, run() parses and
 * delivers one step at a time, and calls() and posted() give back what the targets were asked and
 * which keys were posted. The modifiers set by a "mods" step are kept between steps, and between
 * calls of run() in one test.
 */
#include "key_script.h"

#include <QHash>

namespace {

// Script names to macOS virtual key codes. Each code appears once, which nameOf relies on to find
// a single name for it.
const QHash<QString, quint16>& keyCodes()
{
    static const QHash<QString, quint16> table {
        { "a", 0 },
        { "s", 1 },
        { "d", 2 },
        { "f", 3 },
        { "h", 4 },
        { "g", 5 },
        { "z", 6 },
        { "x", 7 },
        { "c", 8 },
        { "v", 9 },
        { "b", 11 },
        { "q", 12 },
        { "w", 13 },
        { "e", 14 },
        { "r", 15 },
        { "y", 16 },
        { "t", 17 },
        { "1", 18 },
        { "2", 19 },
        { "3", 20 },
        { "4", 21 },
        { "6", 22 },
        { "5", 23 },
        { "=", 24 },
        { "9", 25 },
        { "7", 26 },
        { "-", 27 },
        { "8", 28 },
        { "0", 29 },
        { "]", 30 },
        { "o", 31 },
        { "u", 32 },
        { "[", 33 },
        { "i", 34 },
        { "p", 35 },
        { "return", 36 },
        { "l", 37 },
        { "j", 38 },
        { "k", 40 },
        { ",", 43 },
        { "n", 45 },
        { "m", 46 },
        { "tab", 48 },
        { "space", 49 },
        { "`", 50 },
        { "delete", 51 },
        { "esc", 53 },
        { "enter", 76 },
        { "f5", 96 },
        { "f2", 120 },
        { "f3", 99 },
        { "f4", 118 },
        { "f13", 105 },
        { "fdel", 117 },
        { ".", 47 },
        { "home", 115 },
        { "end", 119 },
        { "left", 123 },
        { "right", 124 },
        { "down", 125 },
        { "up", 126 },
    };
    return table;
}

// Searches the table by value. A code without a name comes back as its number, so a test that
// meets one fails with readable text.
QString nameOf(quint16 code)
{
    const auto& t = keyCodes();
    for (auto it = t.begin(); it != t.end(); ++it) {
        if (*it == code) {
            return it.key();
        }
    }
    return QString::number(code);
}

// The order is fixed, so Command and Control together always read "ctrl+cmd" however the script
// wrote them. Caps Lock is left out.
QString modsText(quint64 f)
{
    QStringList out;
    if (f & KeyFlag::control) {
        out << QStringLiteral("ctrl");
    }
    if (f & KeyFlag::option) {
        out << QStringLiteral("opt");
    }
    if (f & KeyFlag::shift) {
        out << QStringLiteral("shift");
    }
    if (f & KeyFlag::command) {
        out << QStringLiteral("cmd");
    }
    return out.join(u'+');
}

} // namespace

void KeyScriptTest::SetUp()
{
    sim.install();
    tap = std::make_unique<WheelZoom>(&sim.eventTap(), sim.scheduler());
    InputTargets& t = tap->targets();
    t.switcher = &switcherKeys;
    t.toggleStart = [this] { actions << QStringLiteral("start"); };
    t.toggleDesktop = [this] { actions << QStringLiteral("desktop"); };
    t.clipboardMenu = [this] { actions << QStringLiteral("clipboard"); };
    // Records the event type, then answers as the test chose through titleBarTakes.
    t.titleBar = [this](const InputEvent& e) {
        actions << QStringLiteral("titleBar(%1)").arg(int(e.type));
        return titleBarTakes;
    };
    // Option+Tab in the mac layout is written "table(tab,~,M)". Returning false lets the event go
    // on to whatever comes after the table.
    t.shortcutTable = [this](const InputEvent& e, bool windows) {
        actions << QStringLiteral("table(%1,%2%3%4%5,%6)")
                       .arg(nameOf(e.keyCode))
                       .arg(e.flags & KeyFlag::command ? "C" : "")
                       .arg(e.flags & KeyFlag::control ? "^" : "")
                       .arg(e.flags & KeyFlag::option ? "~" : "")
                       .arg(e.flags & KeyFlag::shift ? "S" : "")
                       .arg(windows ? "W" : "M");
        return false;
    };
    t.frontBundleIdentifier = [this] { return front; };
    tap->install();
}

void KeyScriptTest::TearDown()
{
    // The tap goes first, since the checks below are about what its destruction leaves on the
    // desktop.
    tap.reset();
    // Nothing of the tap is left behind.
    EXPECT_FALSE(sim.eventTap().installed());
    EXPECT_EQ(sim.eventTap().takenCount(), 0);
    EXPECT_FALSE(sim.eventTap().keyboardTaken());
}

// Empty text and "-" both give no flags. An unknown word fails the test but the parsing goes on,
// so one run reports all of them.
quint64 KeyScriptTest::parseMods(const QString& text)
{
    quint64 f = 0;
    for (const QString& m : text.split(u'+', Qt::SkipEmptyParts)) {
        if (m == QLatin1String("ctrl")) {
            f |= KeyFlag::control;
        } else if (m == QLatin1String("opt")) {
            f |= KeyFlag::option;
        } else if (m == QLatin1String("shift")) {
            f |= KeyFlag::shift;
        } else if (m == QLatin1String("cmd")) {
            f |= KeyFlag::command;
        } else if (m == QLatin1String("caps")) {
            f |= 0x10000;
        } else if (m != QLatin1String("-")) {
            ADD_FAILURE() << "unknown modifier " << m.toStdString();
        }
    }
    return f;
}

InputEvent KeyScriptTest::keyEvent(const QString& key, quint64 flags, bool repeat)
{
    InputEvent e;
    e.type = InputType::KeyDown;
    // Checked on its own because a missing name would otherwise quietly become code 0, which is
    // the letter a.
    EXPECT_TRUE(keyCodes().contains(key)) << key.toStdString();
    e.keyCode = keyCodes().value(key);
    e.flags = flags;
    e.autorepeat = repeat;
    // One-character names serve as the typed text too. Shift does not alter it: "key a shift"
    // still carries "a".
    if (key.size() == 1) {
        e.characters = key;
    } else if (key == QLatin1String("space")) {
        e.characters = QStringLiteral(" ");
    }
    return e;
}

QString KeyScriptTest::run(const QString& script)
{
    QString out;
    // Commas always separate steps, so the comma key cannot be named in a script; keyEvent can
    // build it.
    for (const QString& step : script.split(u',', Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (w.isEmpty()) {
            continue;
        }
        const QString& verb = w[0];
        if (verb == QLatin1String("wait")) {
            // Only moves the virtual clock; no event is delivered, so no letter is added.
            sim.scheduler().advance(w.value(1).toDouble());
            continue;
        }
        InputEvent e;
        if (verb == QLatin1String("mods")) {
            const quint64 now = parseMods(w.value(1));
            // The bits that differ from the last "mods" step tell which key went down or up, for
            // presses and releases alike.
            const quint64 changed = now ^ held;
            e.type = InputType::FlagsChanged;
            e.flags = now;
            // One event carries one key code, so if several modifiers change at once Control wins,
            // then Option, then Shift. From nothing, "mods opt+ctrl" reports 59, and a third word
            // "right" makes it 62. Any other change, Caps Lock included, reports 55.
            e.keyCode = changed & KeyFlag::control ? (w.value(2) == QLatin1String("right") ? 62 : 59)
                : changed & KeyFlag::option        ? 58
                : changed & KeyFlag::shift         ? 56
                                                   : 55;
            held = now;
        } else if (verb == QLatin1String("key") || verb == QLatin1String("repeat")) {
            // The key's own modifiers are added to the held ones for this event only: after "mods
            // opt", "key tab shift" carries Option and Shift, and the next key only Option.
            e = keyEvent(w.value(1), parseMods(w.value(2)) | held, verb == QLatin1String("repeat"));
        } else if (verb == QLatin1String("click") || verb == QLatin1String("rclick")
            || verb == QLatin1String("up")) {
            e.type = verb == QLatin1String("click") ? InputType::LeftMouseDown
                : verb == QLatin1String("rclick")   ? InputType::RightMouseDown
                                                    : InputType::LeftMouseUp;
            e.flags = held;
        } else if (verb == QLatin1String("wheel")) {
            e.type = InputType::ScrollWheel;
            // The modifiers come before the delta, so a plain tick is written "wheel - 3".
            e.flags = parseMods(w.value(1)) | held;
            e.lineDelta = w.value(2).toLongLong();
            e.fixedDelta = double(e.lineDelta);
            // The three deltas agree in sign: a tick of 3 gives 3 lines, 3.0 fixed and 30 points.
            e.pointDelta = e.lineDelta * 10;
        } else if (verb == QLatin1String("button") || verb == QLatin1String("buttonup")) {
            e.type = verb == QLatin1String("button") ? InputType::OtherMouseDown : InputType::OtherMouseUp;
            e.button = w.value(1).toInt();
            e.flags = held;
        } else {
            ADD_FAILURE() << "unknown step " << step.toStdString();
            continue;
        }
        const SimEventTap::Outcome o = sim.eventTap().deliver(e);
        // Anything neither passed nor swallowed counts as changed.
        out += o == SimEventTap::Outcome::Passed ? u'p' : o == SimEventTap::Outcome::Swallowed ? u's' : u'c';
        // The main queue runs right after the callback.
        sim.scheduler().runPending();
    }
    return out;
}

QStringList KeyScriptTest::calls() const
{
    // Order holds within each list only; a switcher call comes before a table call even if it was
    // made later.
    return switcher.calls + actions;
}

QStringList KeyScriptTest::posted()
{
    QStringList out;
    for (const SimEventTap::Record& r : sim.eventTap().records()) {
        // Key-ups are skipped, which leaves one entry per press. Command with code 24 reads
        // "cmd+=", and a key without modifiers is its name alone. The records are not cleared
        // here, so a second call lists the earlier keys again.
        if (r.outcome == SimEventTap::Outcome::Posted && r.event.type == InputType::KeyDown) {
            const QString mods = modsText(r.event.flags);
            out << (mods.isEmpty() ? QString() : mods + u'+') + nameOf(r.event.keyCode);
        }
    }
    return out;
}

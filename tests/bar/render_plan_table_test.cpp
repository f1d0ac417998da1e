// The render plan from plain values: windows of made-up applications, pins and the user's order in,
// the task row's entries out. No desktop, no settings.
#include "main/bar/buttons/button_widths.h"
#include "main/bar/tasks/render_plan.h"
#include "main/core/window_model.h"

#include <gtest/gtest.h>

namespace {

// Tests the step from open windows to task row entries with plain values. Short texts become
// windows of PlainApp applications, groupWindows() gathers them into groups, and planRender() lays
// these out with the pins, order, flashing and badges of a RenderInputs. The table turns the
// entries back into text and compares whole rows; the second test varies the room and checks
// widths, the More button and that nothing gets lost. An application's identifier and path both
// come from its name, which is how the cases refer to it.
class PlainApp final : public RunningApplication {
public:
    PlainApp(qint32 pid, QString name)
        : m_pid(pid)
        , m_name(std::move(name))
    {
    }
    qint32 processIdentifier() const override { return m_pid; }
    // An application "b" is "id.b" here and "/Apps/b" below; the cases must spell them just so to
    // match.
    std::optional<QString> bundleIdentifier() const override { return QStringLiteral("id.") + m_name; }
    std::optional<QString> bundlePath() const override { return QStringLiteral("/Apps/") + m_name; }
    std::optional<QString> localizedName() const override { return m_name; }
    QImage icon() const override { return {}; }
    ActivationPolicy activationPolicy() const override { return ActivationPolicy::Regular; }
    bool isHidden() const override { return false; }
    bool isTerminated() const override { return false; }
    bool isActive() const override { return false; }
    bool activate(bool) override { return false; }
    bool hide() override { return false; }
    bool unhide() override { return false; }
    bool terminate() override { return false; }
    bool forceTerminate() override { return false; }

private:
    qint32 m_pid;
    QString m_name;
};

// Windows from "app:title" separated by spaces, in first-seen order.
QList<WinItemRef> windowsOf(const QString& specs)
{
    // Windows with the same name before the colon must share one application object and process
    // identifier.
    QHash<QString, AppRef> apps;
    QList<WinItemRef> windows;
    quint64 id = 0;
    for (const QString& spec : specs.split(u' ', Qt::SkipEmptyParts)) {
        const QString name = spec.section(u':', 0, 0);
        if (!apps.contains(name)) {
            // The size is read before the insert, so the first application gets 100 and the next
            // 101.
            apps.insert(name, std::make_shared<PlainApp>(qint32(100 + apps.size()), name));
        }
        // The number grows with each window, so two windows of one application stay distinct. "a:1
        // b:1 a:2" gives process and window numbers 100/1, 101/2 and 100/3.
        const AxElement el { AxElement::Role::Window, apps[name]->processIdentifier(), ++id };
        windows.append(std::make_shared<WinItem>(el, apps[name], spec.section(u':', 1), false));
    }
    return windows;
}

// The fields use different keys: pinnedApps and badges go by path ("/Apps/a"), appOrder and
// flashing by bundle identifier ("id.a").
struct PlanCase {
    const char* name;
    const char* windows; // "app:title" separated by spaces, in first-seen order
    bool byApp;
    QStringList pinnedApps;
    QStringList appOrder;
    QSet<QString> flashing;
    QHash<QString, QString> badges;
    const char* expected; // one entry each: "t:titles[!][#badge]" or "p:path", separated by spaces
};

class RenderPlanTable : public ::testing::TestWithParam<PlanCase> { };

TEST_P(RenderPlanTable, Entries)
{
    const PlanCase& c = GetParam();
    const QList<WinItemRef> windows = windowsOf(QString::fromUtf8(c.windows));
    RenderInputs in;
    // rowRoom keeps its default in this table; fitting has its own test below.
    in.barWidth = 1440;
    in.pinnedApps = c.pinnedApps;
    in.appOrder = c.appOrder;
    in.flashing = c.flashing;
    in.badges = c.badges;
    QStringList out;
    for (const RenderEntry& e : planRender(groupWindows(windows, c.byApp), in)) {
        if (e.kind == RenderEntry::Kind::Pin) {
            out.append(QStringLiteral("p:") + e.pinPath);
            continue;
        }
        QStringList titles;
        // A group's titles are joined with "+", so "t:1+2" is one button for two windows and "t:1
        // t:2" is two buttons.
        for (const WinItemRef& item : e.items) {
            titles.append(item->title);
        }
        out.append(QStringLiteral("t:") + titles.join(u'+') + (e.flashing ? QStringLiteral("!") : QString())
            + (e.badge ? QStringLiteral("#") + *e.badge : QString()));
    }
    // One text for the whole row, so the order of the entries is checked too.
    EXPECT_EQ(out.join(u' ').toStdString(), std::string(c.expected));
}

// In the case of the user's order, "id.c" and "id.a" put z and x first, and y, which is not
// listed, follows. The last argument makes each case's name part of its test's name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RenderPlan, RenderPlanTable,
    ::testing::Values(PlanCase { "GroupedByApplication", "a:1 b:1 a:2", true, {}, {}, {}, {}, "t:1+2 t:1" },
        PlanCase { "OnePerWindow", "a:1 b:1 a:2", false, {}, {}, {}, {}, "t:1 t:1 t:2" },
        PlanCase { "APinOfARunningApplicationIsItsButtonFirst", "a:1 b:1", true, { "/Apps/b" }, {}, {}, {},
            "t:1 t:1" },
        PlanCase {
            "APinOfANotRunningApplicationIsAPin", "a:1", true, { "/Apps/c" }, {}, {}, {}, "p:/Apps/c t:1" },
        PlanCase {
            "ThePinListedTwiceGivesOneEntry", "", true, { "/Apps/c", "/Apps/c" }, {}, {}, {}, "p:/Apps/c" },
        PlanCase { "TheUsersOrderComesFirstTheRestKeepTheirs", "a:x b:y c:z", true, {}, { "id.c", "id.a" },
            {}, {}, "t:z t:x t:y" },
        PlanCase { "FlashingAndBadgesByApplication", "a:x b:y", true, {}, {}, { "id.b" },
            { { "/Apps/a", "3" } }, "t:x#3 t:y!" }),
    [](const auto& info) { return std::string(info.param.name); });

// A full row: buttons narrow first; past the narrowest, what does not fit goes behind one button at
// the end. Whatever the room, every window and pinned application can be reached, and the row
// never needs more than its room.
TEST(RenderPlanFit, EveryWindowIsReachableWhateverTheRoom)
{
    struct Case {
        const char* name;
        int windows;
        double room; // 0: not known
        bool showTitles;
        double width; // of each task button
        bool more;
    };
    // Ten buttons of 81 take 810 of 1000 and leave 190 for the pin and the gaps. Sixty at 42 would
    // need 2520, so a More button takes the rest. With room 0 the same sixty stay in the row.
    const Case cases[] = {
        { "room for all at full width", 5, 1100, true, 170, false },
        { "narrowed to share the room", 10, 1000, true, 81, false },
        { "narrowest then more", 60, 1000, true, 42, true },
        { "icons only, then more", 60, 1000, false, 42, true },
        { "room unknown: nothing is fitted", 60, 0, false, 42, false },
        { "no room at all", 3, 10, false, 42, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList specs;
        for (int i = 0; i < c.windows; ++i) {
            // Both places take the number: "w0:t0", "w1:t1". Each window has its own application,
            // so grouping by application still gives one button per window.
            specs.append(QStringLiteral("w%1:t%1").arg(i));
        }
        const QList<WinItemRef> windows = windowsOf(specs.join(u' '));
        RenderInputs in;
        in.barWidth = 2000;
        in.showTitles = c.showTitles;
        in.rowRoom = c.room;
        // No window belongs to this application, so it stays a pin and competes for the room.
        in.pinnedApps = { QStringLiteral("/Apps/pinned") };
        const QList<RenderEntry> entries = planRender(groupWindows(windows, true), in);
        QList<WinItemRef> reachable;
        QStringList pins;
        double used = 0;
        int mores = 0;
        for (const RenderEntry& e : entries) {
            // Taken from every entry, the More button included, as its items are the windows that
            // did not fit.
            reachable.append(e.items);
            // A pin's width is worked out here rather than read from the entry. Each entry adds
            // one gap, one more than the row has; the last check takes it off again.
            used += (e.kind == RenderEntry::Kind::Pin ? pinButtonWidth(true, c.showTitles, in.iconSize)
                                                      : e.width)
                + taskRowSpacing;
            if (e.kind == RenderEntry::Kind::Pin) {
                pins.append(e.pinPath);
            } else if (e.kind == RenderEntry::Kind::More) {
                ++mores;
                pins.append(e.morePins);
                // Addresses can be compared because e refers into entries itself, not to a copy.
                EXPECT_EQ(&e, &entries.last()) << "the More button ends the row";
            } else {
                EXPECT_DOUBLE_EQ(e.width, c.width);
            }
        }
        EXPECT_EQ(mores, c.more ? 1 : 0);
        // Compares the window objects in order, so one lost, doubled or moved fails.
        EXPECT_EQ(reachable, windows);
        // The pin must turn up exactly once, in the row or behind the More button.
        EXPECT_EQ(pins, QStringList { QStringLiteral("/Apps/pinned") });
        if (c.room > 0) {
            // With a room of 10 not even the More button fits, so its own width is the limit then.
            EXPECT_LE(used - taskRowSpacing, std::max(c.room, moreButtonWidth));
        }
    }
}

} // namespace

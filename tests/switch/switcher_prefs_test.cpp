/*
 * Checks how the stored settings read back as named choices, key slots and lists of applications.
 * Most tests write raw values into the simulated defaults and then call the readers, which apply
 * limits and fallbacks at each read and leave the stored value alone. slot() goes from a key code
 * to the enabled slot that answers to it, while key(), code() and keyName() go from a slot to its
 * key. The last two tests also ask a switcher whether it leaves the keys to the application in
 * front.
 */
#include "switch_fixture.h"

#include <cmath>
#include <limits>

using namespace SwitcherPrefs;

using Prefs = SwitchTest;

TEST_F(Prefs, NothingStoredGivesTheDefaults)
{
    // slot() takes a key code and gives the slot's index, counted from 0. Code 48 is Tab, the key
    // of slot 0, and code 50 the key of slot 1.
    EXPECT_EQ(slot(48), 0);
    EXPECT_EQ(slot(50), 1);
    EXPECT_EQ(slot(42), std::nullopt); // slot 2 is off
    EXPECT_EQ(scope(0), Choice::Scope::all);
    EXPECT_EQ(scope(1), Choice::Scope::frontApp);
    EXPECT_EQ(scope(2), Choice::Scope::thisDesktop);
    EXPECT_EQ(desktops(), Choice::Desktops::current);
    EXPECT_EQ(minimized(), Choice::Showing::showLast);
    EXPECT_EQ(size(), Choice::Size::automatic);
    // Written with its namespace because POSIX has a function pause() too, and the plain name
    // could be ambiguous.
    EXPECT_TRUE(SwitcherPrefs::pause());
    EXPECT_FALSE(stay());
    EXPECT_EQ(passApps().size(), 19);
    EXPECT_EQ(passApps().first(), QStringLiteral("org.remmina.Remmina"));
    EXPECT_TRUE(leftOut().isEmpty());
    EXPECT_EQ(keyName(0), QStringLiteral("Tab"));
}

// What a stored value reads as: limits on reading, never rewritten.
TEST_F(Prefs, StoredValuesReadWithinTheirRanges)
{
    // A number outside the range moves to the nearer end: 9 for the size reads as 3 and -1 for the
    // order as 0. Digits stored as text still count as a number, so the text 2 reads as 2. The
    // read is a function because it has to run after the row's value is stored.
    struct Case {
        const char* key;
        plist::Value stored;
        std::function<int()> read;
        int expected;
    } cases[] = {
        { "swSize", 9, [] { return int(size()); }, 3 },
        { "swOrder", -1, [] { return int(order()); }, 0 },
        { "swStyle", 7, [] { return int(style()); }, 2 },
        { "swTheme", QStringLiteral("2"), [] { return int(theme()); }, 2 },
        // another kind reads as 0, not the default
        { "swMinimized", QStringLiteral("abc"), [] { return int(minimized()); }, 0 },
        { "swScope1", 5, [] { return int(scope(1)); }, 4 },
        { "swKey0", -2, [] { return int(key(0)); }, 0 },
    };
    for (const Case& c : cases) {
        set(QString::fromLatin1(c.key), c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.key;
        EXPECT_EQ(sim.defaults().object(QString::fromLatin1(c.key)), c.stored) << c.key;
    }
}

// The settings files hold each choice as an integer: every value of every choice reads back as the
// name it was stored under before the choices had names.
TEST_F(Prefs, StoredChoicesReadAsTheSameNamedValues)
{
    // The integers are what users' settings files hold, so giving a choice another number would
    // change the meaning of files already written. The rows fail if that happens.
    struct Case {
        const char* key;
        int stored;
        std::function<bool()> reads;
    } cases[] = {
        { "swDesktops", 0, [] { return desktops() == Choice::Desktops::every; } },
        { "swDesktops", 1, [] { return desktops() == Choice::Desktops::current; } },
        { "swScreens", 0, [] { return screens() == Choice::Screens::every; } },
        { "swScreens", 1, [] { return screens() == Choice::Screens::inUse; } },
        { "swMinimized", 0, [] { return minimized() == Choice::Showing::show; } },
        { "swHidden", 1, [] { return hidden() == Choice::Showing::showLast; } },
        { "swFullScreen", 2, [] { return fullScreen() == Choice::Showing::hide; } },
        { "swNoWindow", 0, [] { return noWindow() == Choice::NoWindow::hide; } },
        { "swNoWindow", 1, [] { return noWindow() == Choice::NoWindow::showLast; } },
        { "swOrder", 0, [] { return order() == Choice::Order::recent; } },
        { "swOrder", 1, [] { return order() == Choice::Order::opened; } },
        { "swOrder", 2, [] { return order() == Choice::Order::name; } },
        { "swOrder", 3, [] { return order() == Choice::Order::desktop; } },
        { "swStyle", 0, [] { return style() == Choice::Style::previews; } },
        { "swStyle", 1, [] { return style() == Choice::Style::appIcons; } },
        { "swStyle", 2, [] { return style() == Choice::Style::titles; } },
        { "swSize", 0, [] { return size() == Choice::Size::small; } },
        { "swSize", 1, [] { return size() == Choice::Size::medium; } },
        { "swSize", 2, [] { return size() == Choice::Size::large; } },
        { "swTheme", 0, [] { return theme() == Choice::Theme::dark; } },
        { "swTheme", 1, [] { return theme() == Choice::Theme::light; } },
        { "swTheme", 2, [] { return theme() == Choice::Theme::matchSystem; } },
        { "swLabel", 0, [] { return label() == Choice::Label::title; } },
        { "swLabel", 1, [] { return label() == Choice::Label::appName; } },
        { "swLabel", 2, [] { return label() == Choice::Label::both; } },
        { "swKey2", 1, [] { return key(2) == Choice::SlotKey::grave; } },
        { "swScope0", 2, [] { return scope(0) == Choice::Scope::otherApps; } },
        { "swScope0", 4, [] { return scope(0) == Choice::Scope::thisScreen; } },
    };
    for (const Case& c : cases) {
        set(QString::fromLatin1(c.key), c.stored);
        EXPECT_TRUE(c.reads()) << c.key << " " << c.stored;
    }
    // And a named value is stored as that integer.
    setTheme(Choice::Theme::matchSystem);
    EXPECT_EQ(sim.defaults().object(QStringLiteral("swTheme")), plist::Value(2));
    setScope(2, Choice::Scope::thisScreen);
    EXPECT_EQ(sim.defaults().object(QStringLiteral("swScope2")), plist::Value(4));
}

TEST_F(Prefs, KeySlotsFollowTheirSwitchesAndCustomKeys)
{
    set(QStringLiteral("swAppShortcut"), false);
    EXPECT_EQ(slot(50), std::nullopt);
    set(QStringLiteral("swShortcut3"), true);
    // swShortcut3 switches on the slot with index 2: this key counts the slots from 1, while
    // swKey0 to swKey2 count them from 0.
    EXPECT_EQ(slot(42), 2);

    // Custom without a code falls back to the slot's own preset.
    set(QStringLiteral("swKey1"), 3);
    EXPECT_EQ(key(1), Choice::SlotKey::grave);
    EXPECT_EQ(code(1), 50);

    set(QStringLiteral("swKey0"), 7); // read as 3
    set(QStringLiteral("swKeyCode0"), 96);
    set(QStringLiteral("swKeyName0"), QStringLiteral("F5"));
    EXPECT_EQ(slot(96), 0);
    EXPECT_EQ(keyName(0), QStringLiteral("F5"));

    // Two enabled slots on one key: the lower wins.
    set(QStringLiteral("swKey0"), 0);
    set(QStringLiteral("swKey2"), 0);
    // Slot 2 is still switched on from above, so both slots now answer to code 48.
    EXPECT_EQ(slot(48), 0);

    // Slot 0 can't be switched off. The call changes nothing and stores nothing, so there is still
    // a key that opens the switcher.
    setSlotOn(0, false);
    EXPECT_EQ(slot(48), 0);
    EXPECT_FALSE(sim.defaults().object(QStringLiteral("swShortcut0")).has_value());

    setCustom(1, 96, QStringLiteral("F5"));
    set(QStringLiteral("swAppShortcut"), true);
    EXPECT_EQ(sim.defaults().object(QStringLiteral("swKey1")), plist::Value(3));
    EXPECT_EQ(code(1), 96);
    EXPECT_EQ(keyName(1), QStringLiteral("F5"));
}

// A hand-edited code that is no key code counts as absent: the slot keeps its own preset key
// instead of a code wrapped round into some other key.
TEST_F(Prefs, CustomCodeOutsideTheKeyRangeCountsAsAbsent)
{
    // 65536 + 48 would become 48 if cut to 16 bits, and -1 would become 65535. NaN, infinity and
    // 48.5 are no whole numbers, and a code stored as text is refused, although a choice such as
    // swTheme accepts digits as text.
    const plist::Value bad[] = { qint64(65536 + 48), qint64(-1), std::nan(""),
        std::numeric_limits<double>::infinity(), 48.5, QStringLiteral("48") };
    for (const plist::Value& v : bad) {
        set(QStringLiteral("swKey0"), 3);
        set(QStringLiteral("swKeyCode0"), v);
        // This check is the one that catches a wrapped code: slot 0 falls back on Tab, which is 48
        // as well, so code() alone would look right either way.
        EXPECT_EQ(customCode(0), std::nullopt);
        EXPECT_EQ(key(0), Choice::SlotKey::tab);
        EXPECT_EQ(code(0), 48);
    }
    set(QStringLiteral("swKeyCode0"), 96.0);
    // A whole number stored as a floating-point value is accepted; only a fraction or a value out
    // of range makes it absent.
    EXPECT_EQ(customCode(0), quint16(96));
}

TEST_F(Prefs, StoredListsReplaceTheDefaults)
{
    // An empty list that is stored is a choice of its own and doesn't bring the defaults back.
    // Only removing the key does, and the same switcher then gives the other answer, so it reads
    // the list anew at each question.
    setPassApps({});
    EXPECT_TRUE(passApps().isEmpty());
    const qint32 pid = sim.world().addApp(
        { .name = QStringLiteral("Remmina"), .bundleIdentifier = QStringLiteral("org.remmina.Remmina") });
    sim.world().setFrontmost(pid);
    EXPECT_FALSE(switcher().leftToFront());
    sim.defaults().remove(QStringLiteral("swPassApps"));
    EXPECT_TRUE(switcher().leftToFront());
}

// The default list names the desktop entries of remote desktops and virtual machines on this
// system; a list stored before (with other systems' ids) is read and kept as stored.
TEST_F(Prefs, TheDefaultPassThroughAppsAreDesktopEntriesAndAStoredListStaysAsStored)
{
    for (const char* id : { "org.remmina.Remmina", "virt-manager", "remote-viewer", "org.gnome.Boxes",
             "virtualboxvm", "vncviewer" }) {
        // Each identifier gets an application of its own that is brought to the front, since
        // leftToFront() judges the one in front.
        const qint32 pid = sim.world().addApp({ .name = QString::fromLatin1(id),
            .bundleIdentifier = QString::fromLatin1(id),
            .bundlePath = QStringLiteral("/usr/share/applications/") + QString::fromLatin1(id)
                + QStringLiteral(".desktop") });
        sim.world().setFrontmost(pid);
        EXPECT_TRUE(switcher().leftToFront()) << id;
    }
    for (const QString& id : passApps()) {
        EXPECT_FALSE(id.startsWith(QLatin1String("com.apple."))) << id.toStdString();
        EXPECT_FALSE(id.endsWith(QLatin1String(".mac"))) << id.toStdString();
    }
    const QStringList stored { QStringLiteral("com.apple.ScreenSharing"),
        QStringLiteral("com.vmware.fusion") };
    setPassApps(stored);
    EXPECT_EQ(passApps(), stored);
    EXPECT_EQ(sim.defaults().object(QStringLiteral("swPassApps")), plist::Value(stored));
}

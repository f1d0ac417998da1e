/*
 * Drives the settings window on a simulated desktop and checks both sides of each control: what
 * the widget shows and what lands in the settings store. Most tests find a control by its object
 * name, act on it, then compare the stored value, the widget's state and the number and names of
 * the change notices. The fixture replaces the file dialogs, the beep and the weather fetch with
 * hooks that record calls or return prepared answers, so nothing waits for a user. Later tests
 * cover backup and restore, the set-up checklist and the fit check, then measure the drawn widgets
 * at several font sizes. Windows are often rebuilt within a test, because a fresh one is needed to
 * show state that was changed behind the old one's back.
 */
#include "file_size_limit.h"
#include "main/core/notification_center.h"
#include "main/core/panel_paint.h"
#include "main/core/settings.h"
#include "main/input/key_layout.h"
#include "main/settings/settings_box.h"
#include "main/settings/settings_rows.h"
#include "main/settings/settings_window.h"
#include "main/settings/switcher_pane.h"
#include "main/switch/switcher_prefs.h"
#include "platform/plist/plist.h"
#include "platform/port/keys.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_file_actions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A settings window of its own on a simulated desktop, with the dialogs answered by the test.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The desktop is installed before the window is constructed, so the window meets the simulated
    // store, catalogue and workspace from the start. The hooks come next, before a test can
    // trigger a dialog or a fetch.
    void SetUp() override
    {
        // The default locale belongs to the whole process, so the earlier one is kept here and put
        // back in TearDown; otherwise later tests would run with German formats.
        m_locale = QLocale();
        // A metric locale: fahrenheit is then off while nothing is stored.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        sim.install();
        window = std::make_unique<SettingsWindow>();
        // Fixed names keep the search engine pop-up independent of the machine. The first,
        // "Google", is what a fresh domain is expected to show.
        window->shell.searchEngineNames = [] {
            return QStringList { u"Google"_s, u"Bing"_s, u"DuckDuckGo"_s };
        };
        window->shell.refreshWeather = [this] { ++weatherRefreshes; };
        // Keeps the file name the window suggests and answers with the member savePath. While that
        // is empty the hook returns nothing, which is how a cancelled dialog looks to the window.
        window->dialogs.savePath = [this](QWidget*, const QString& proposed) {
            proposedName = proposed;
            return savePath;
        };
        window->dialogs.openPath = [this](QWidget*) { return openPath; };
        // Title and detail are joined with " | " so that one string can be checked for both: the
        // tests match the title as a prefix and then require more text after it.
        window->dialogs.problem = [this](QWidget*, const QString& title, const QString& detail) {
            problems.append(title + u" | "_s + detail);
        };
        // The pane is one shared object that outlives each window, so this hook is set on it once
        // and keeps working when a test replaces the window.
        SwitcherPane::shared().beep = [this] { ++beeps; };
        // Counts each notice and keeps the setting it names. The two together tell apart a change
        // that posted nothing, one that posted twice and one that named the wrong setting.
        m_observer = NotificationCenter::shared().observe(Settings::changed, [this](const QString& setting) {
            ++changes;
            named.append(setting);
        });
    }

    void TearDown() override
    {
        // The observer and the beep hook both capture this fixture and are held by shared objects,
        // so they are taken away before it dies. A call arriving later would otherwise reach a
        // destroyed object.
        NotificationCenter::shared().removeObserver(m_observer);
        SwitcherPane::shared().beep = nullptr;
        window.reset();
        QLocale::setDefault(m_locale);
    }

    // Builds the window if need be and looks the control up by object name. A missing control is
    // recorded as a failure but still returned as null, since a function with a result cannot use
    // ASSERT; a caller that uses the pointer directly would then crash.
    template <typename T> T* find(const QString& name)
    {
        window->build();
        T* found = window->window()->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    // A control as the user reads it: a box "on" or "off", a slider's position, a pop-up's text.
    QString state(const QString& name)
    {
        // Building comes first because the lookup is made in the widget tree, so a test may ask
        // for a state straight after replacing the window.
        window->build();
        QObject* o = window->window()->findChild<QObject*>(name);
        if (auto* box = qobject_cast<QCheckBox*>(o)) {
            return box->isChecked() ? u"on"_s : u"off"_s;
        }
        if (auto* slider = qobject_cast<QSlider*>(o)) {
            return QString::number(slider->value());
        }
        if (auto* popup = qobject_cast<QComboBox*>(o)) {
            return popup->currentText();
        }
        // The quotes make an empty field read as two quote marks, which cannot be mistaken for a
        // control that was not found.
        if (auto* field = qobject_cast<QLineEdit*>(o)) {
            return u"\""_s + field->text() + u"\""_s;
        }
        // An unknown name, or a widget of another kind, gives a word no case expects, so the
        // comparison fails with readable text instead of a null pointer.
        return u"missing"_s;
    }

    // Reads the raw store, past the typed readers: nothing comes back for a key never written, so
    // a test can tell a default from a stored value that happens to equal it.
    std::optional<plist::Value> stored(const QString& key) { return sim.defaults().object(key); }

    // Declared ahead of the window, so it is destroyed after it: members go in reverse order, and
    // the window must not outlive the desktop it was built on.
    SimDesktop sim;
    std::unique_ptr<SettingsWindow> window;
    // Empty stands for a cancelled dialog. A test that wants a file chosen sets savePath or
    // openPath before it calls the window.
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QString proposedName;
    QStringList problems;
    int changes = 0;
    // The setting each notice named, in order.
    QStringList named;
    int beeps = 0;
    int weatherRefreshes = 0;

private:
    QLocale m_locale;
    ObserverId m_observer = 0;
};

// A control's object name and the text state() must return for it, so check boxes, sliders,
// pop-ups and fields fit in one table.
struct ControlCase {
    const char* name;
    const char* shows;
};

} // namespace

TEST_F(SettingsWindowTest, AFreshDomainShowsTheDefaultsOnEveryPage)
{
    // Slider values are whole steps, not the stored numbers: the strength and the opacity run in
    // thousandths, so 1000 means 1.0, while the bar height and the icon size stand as they are.
    const QList<ControlCase> cases = {
        // Look
        { "malvorLogo", "on" },
        { "showTitles", "off" },
        { "colorStrength", "0" },
        { "barHeight", "44" },
        { "iconSize", "30" },
        { "opacity", "1000" },
        { "centerIcons", "off" },
        // Features
        { "groupByApp", "on" },
        { "oneDesktop", "off" },
        { "screenshotShrink", "off" },
        { "workspaces", "on" },
        { "titleBarAction", "Maximise it" },
        { "searchEngine", "Google" },
        // Keyboard
        { "keyLayout", "Windows keyboard (Super is Win)" }, // a PC keyboard, in its own words
        { "winKeyStart", "on" },
        { "addressBar", "off" },
        // Alt + Tab
        { "swKey0", "Tab" },
        { "swScope0", "all windows" },
        { "slotOn1", "on" },
        { "swKey1", "` (above Tab)" },
        { "swScope1", "windows of the app in front" },
        { "slotOn2", "off" },
        { "swKey2", "\\ (above Enter)" },
        { "swScope2", "windows on this desktop" },
        { "swDesktops", "This desktop only" },
        { "swMinimized", "Show last" },
        { "swSize", "Automatic" },
        { "swStay", "off" },
        { "swPause", "on" },
        { "swPeek", "off" },
        { "swHover", "off" },
        { "smallBar", "off" },
        // More
        { "openAtLogin", "off" },
        { "confirmQuit", "on" },
        { "fahrenheit", "off" },
        { "weatherCity", "\"\"" },
        { "secondZone", "None" },
    };
    for (const ControlCase& c : cases) {
        EXPECT_EQ(state(QString::fromLatin1(c.name)), QString::fromUtf8(c.shows)) << c.name;
    }
    // Every switch of the four pages stands as one check box showing what the store reads.
    for (Settings::Id id : SettingsPages::switches()) {
        // The row's name serves as the box's object name. A count of exactly one catches a switch
        // left off the pages as well as one placed twice, which a plain lookup would miss.
        const QString name = Settings::row(id).name;
        EXPECT_EQ(window->window()->findChildren<QCheckBox*>(name).size(), 1) << qPrintable(name);
        EXPECT_EQ(state(name), SettingsBox::value(id) ? u"on"_s : u"off"_s) << qPrintable(name);
    }
    // Showing a default must not store it. If building wrote values, today's defaults would be
    // frozen into the user's settings and a later change of default would never reach them.
    EXPECT_EQ(sim.defaults().dictionary().size(), 0) << "building the window wrote settings";
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsWindowTest, TabsStandInTheirOrderAndShowSelectsByEnglishName)
{
    // The tab is asked for by its object name, which is the English one, so a caller need not know
    // the text shown in the user's language.
    window->show(u"Alt + Tab"_s);
    QTabWidget* tabs = window->tabView();
    ASSERT_NE(tabs, nullptr);
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) {
        names.append(tabs->widget(i)->objectName());
    }
    EXPECT_EQ(names,
        (QStringList {
            u"Look"_s, u"Features"_s, u"Keyboard"_s, u"Alt + Tab"_s, u"More"_s, u"Desktop set-up"_s }));
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_TRUE(window->window()->isVisible());
    QWidget* built = window->window();
    window->window()->close();
    // Called without a name, show() leaves the chosen tab alone: the index is still 3, as before
    // the window was closed. Closing only hides the window, so the same widget comes back.
    window->show();
    EXPECT_EQ(window->window(), built) << "a second showing built the window again";
    EXPECT_EQ(tabs->currentIndex(), 3);
    window->window()->close();
}

TEST_F(SettingsWindowTest, EachKindOfControlStoresItsKeyWithItsTypeAndRebuildsTheBars)
{
    using T = plist::Value::Type;
    // click() acts as the user does and emits the signals the window listens to, whereas setting
    // the state directly would leave some of them out.
    find<QCheckBox>(u"barTop"_s)->click();
    EXPECT_EQ(stored(u"barTop"_s), plist::Value(true));
    EXPECT_EQ(changes, 1);

    // The object name and the stored key differ here: the box "workspaces" writes
    // "workspacesEnabled". It is on by default, so one click stores false.
    find<QCheckBox>(u"workspaces"_s)->click();
    EXPECT_EQ(stored(u"workspacesEnabled"_s), plist::Value(false));
    EXPECT_EQ(changes, 2);

    // The slider holds whole numbers, but a size is stored as a real, so 48 must arrive as 48.0.
    find<QSlider>(u"barHeight"_s)->setValue(48);
    EXPECT_EQ(stored(u"barHeight"_s), plist::Value(48.0));
    EXPECT_EQ(changes, 3);

    // The step is divided by 1000 on its way to the store: 437 becomes 0.437. The same value is
    // looked at again below, after a colour is picked.
    find<QSlider>(u"colorStrength"_s)->setValue(437);
    EXPECT_EQ(stored(u"colorStrength"_s), plist::Value(0.437));
    EXPECT_EQ(changes, 4);

    QComboBox* zone = find<QComboBox>(u"secondZone"_s);
    const int paris = zone->findText(u"Europe/Paris"_s);
    zone->setCurrentIndex(paris);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user. It is emitted by hand so that the store is written.
    Q_EMIT zone->activated(paris);
    EXPECT_EQ(stored(u"secondZone"_s), plist::Value(u"Europe/Paris"_s));
    EXPECT_EQ(changes, 5);

    // Pop-ups the bars do not show store their index and post nothing.
    QComboBox* titleBar = find<QComboBox>(u"titleBarAction"_s);
    Q_EMIT titleBar->activated(2);
    ASSERT_TRUE(stored(u"titleBarAction"_s));
    // The type is checked apart from the value, so that an index stored as a real or as text is
    // caught with a clear message.
    EXPECT_EQ(stored(u"titleBarAction"_s)->type(), T::Integer);
    EXPECT_EQ(stored(u"titleBarAction"_s), plist::Value(2));
    EXPECT_EQ(changes, 5);

    // The colour well: three sRGB components, and a strength of 0.437 is kept.
    window->pickBarColour(QColor(255, 0, 0));
    // Each channel is scaled from 0-255 to 0-1, so pure red gives 1.0, 0.0, 0.0; no alpha is
    // stored. The pick is one notice more, which takes the count from 5 to 6.
    EXPECT_EQ(stored(u"barColor"_s), plist::Value(plist::Array { 1.0, 0.0, 0.0 }));
    EXPECT_EQ(stored(u"colorStrength"_s), plist::Value(0.437));
    EXPECT_EQ(changes, 6);
}

// A fresh domain has strength 0, at which a chosen colour would not be seen. Choosing one
// therefore lifts the strength to 1.0, and the slider has to follow to 1000 without being touched.
TEST_F(SettingsWindowTest, AColourChosenWhileTheStrengthIsNearZeroBecomesVisible)
{
    QSlider* strength = find<QSlider>(u"colorStrength"_s);
    window->build();
    QPushButton* navy = window->window()->findChild<QPushButton*>(u"Navy"_s);
    ASSERT_NE(navy, nullptr);
    navy->click();
    EXPECT_EQ(stored(u"colorStrength"_s), plist::Value(1.0));
    EXPECT_EQ(strength->value(), 1000);
    // Compared by hex name, which keeps eight bits a channel, so small rounding differences in the
    // stored reals do not matter.
    EXPECT_EQ(Settings::barColor().name(), QColor::fromRgbF(0.04f, 0.16f, 0.24f).name());
}

TEST_F(SettingsWindowTest, MovingASizeSliderLeavesTheSmallBarAndUnticksItsBox)
{
    // While the small bar is on, the sliders show its sizes, 32 and 20, not the defaults of 44 and
    // 30. The setter is called before the window is built and posts no notice itself, so the
    // single one counted at the end comes from the slider.
    Settings::setSmallBar(true);
    EXPECT_EQ(state(u"barHeight"_s), u"32"_s);
    EXPECT_EQ(state(u"iconSize"_s), u"20"_s);
    EXPECT_EQ(state(u"smallBar"_s), u"on"_s);
    // One move writes two keys: the new height and smallBar set to false. Without the second the
    // small bar's fixed height would go on hiding the value just chosen.
    find<QSlider>(u"barHeight"_s)->setValue(47);
    EXPECT_EQ(stored(u"smallBar"_s), plist::Value(false));
    EXPECT_EQ(stored(u"barHeight"_s), plist::Value(47.0));
    EXPECT_EQ(state(u"smallBar"_s), u"off"_s);
    EXPECT_EQ(changes, 1);
}

namespace {

// A label for the failure trace, the action to run and the one setting name the notice must carry.
struct NamedCase {
    const char* what;
    std::function<void()> act;
    const char* named;
};

} // namespace

// Each change posts one notice naming what changed; where one change wrote two settings, the one
// whose change asks the most of the bars.
TEST_F(SettingsWindowTest, EachChangeNamesItsSetting)
{
    // The cases run in turn on the same window and store, so an action that needs a certain
    // starting state sets it up itself, as the small bar and zero strength cases do.
    const QList<NamedCase> cases = {
        { "a check box", [this] { find<QCheckBox>(u"barTop"_s)->click(); }, "barTop" },
        { "a check box stored under another key", [this] { find<QCheckBox>(u"fileCut"_s)->click(); },
            "fileCut" },
        { "a size slider", [this] { find<QSlider>(u"iconSize"_s)->setValue(24); }, "iconSize" },
        { "a size slider leaving the small bar",
            [this] {
                Settings::setSmallBar(true);
                find<QSlider>(u"barHeight"_s)->setValue(50);
            },
            "barHeight" },
        { "the blur slider", [this] { find<QSlider>(u"opacity"_s)->setValue(500); }, "opacity" },
        { "a quick colour raising the strength",
            [this] {
                // An earlier case may have left any strength, so it is put to 0 here. That forces
                // the pick to write both the colour and the strength, while the notice must name
                // only the colour.
                Settings::setColorStrength(0);
                window->pickBarColour(QColor(255, 0, 0));
            },
            "barColor" },
        { "a file manager colour turning its icon on",
            [this] { window->pickFileManagerColour(QColor(0, 0, 255)); }, "fileManagerColor" },
        { "the icon order", [this] { find<QPushButton>(u"resetOrder"_s)->click(); }, "appOrder" },
        { "the second time zone", [this] { Q_EMIT find<QComboBox>(u"secondZone"_s)->activated(3); },
            "secondZone" },
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.what);
        named.clear();
        c.act();
        // The whole list is compared, so a second notice fails the case even when the first one
        // has the right name.
        EXPECT_EQ(named, QStringList { QString::fromLatin1(c.named) });
    }
}

// The colour is of no use while the file manager's icon is not drawn as the coloured folder, so
// picking one switches that on too. The control is named "fileManagerAsFolder" while its stored
// key is "finderAsFolder".
TEST_F(SettingsWindowTest, AFileManagerColourTurnsTheColouredIconOn)
{
    window->build();
    QPushButton* pink = window->window()->findChild<QPushButton*>(u"Pink"_s);
    ASSERT_NE(pink, nullptr);
    pink->click();
    EXPECT_EQ(stored(u"finderAsFolder"_s), plist::Value(true));
    EXPECT_EQ(state(u"fileManagerAsFolder"_s), u"on"_s);
    ASSERT_TRUE(stored(u"finderColor"_s));
    EXPECT_EQ(stored(u"finderColor"_s)->asArray()->size(), 3);
}

TEST_F(SettingsWindowTest, TheCityIsStoredAndTheWeatherFetchedWithoutRebuildingTheBars)
{
    QLineEdit* city = find<QLineEdit>(u"weatherCity"_s);
    city->setText(u"Oslo"_s);
    // setText does not emit editingFinished, which Qt sends on Return or when the field loses
    // focus, so the test emits it to stand for the end of typing.
    Q_EMIT city->editingFinished();
    EXPECT_EQ(stored(u"weatherCity"_s), plist::Value(u"Oslo"_s));
    EXPECT_EQ(weatherRefreshes, 1);
    // The city concerns the weather fetch and not the bars' layout, so it is stored without a
    // change notice; one would rebuild the bars for nothing.
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsWindowTest, TheLoginBoxFollowsTheLoginItemAndRegistersIt)
{
    find<QCheckBox>(u"openAtLogin"_s)->click();
    EXPECT_TRUE(Settings::openAtLogin());
    EXPECT_EQ(stored(u"openAtLogin"_s), std::nullopt) << "the box's state is the login item's, not a setting";
    // A separate key is written to note that a choice was made, while the on or off state itself
    // is read from the login item.
    EXPECT_TRUE(stored(Settings::openAtLoginChosenKey));
}

// ---- The key recorder ----

namespace {
// The stored choice is 0 to 2 for a preset and 3 for a recorded key, whose code then stands in
// storedCode. An empty optional means that the key must be absent from the store.
struct RecordCase {
    const char* what;
    int slot;
    Qt::Key key;
    const char* text;
    int beeps;
    std::optional<int> storedChoice; // "swKey<slot>"
    std::optional<int> storedCode; // "swKeyCode<slot>"
    const char* shows; // the pop-up's text afterwards
};
} // namespace

TEST_F(SettingsWindowTest, TheRecorderStoresNamesRefusesAndRecognisesKeys)
{
    // Three outcomes are covered. A reserved key beeps and stores nothing, Escape stores nothing
    // in silence, and a key that matches a preset is stored as that preset: Tab gives choice 0 and
    // no code, where F6 gives choice 3 with code 97.
    const QList<RecordCase> cases = {
        { "F6 for slot 2", 2, Qt::Key_F6, "", 0, 3, 97, "F6" },
        { "Space is reserved", 0, Qt::Key_Space, " ", 1, std::nullopt, std::nullopt, "Tab" },
        { "Return is reserved", 1, Qt::Key_Return, "\r", 1, std::nullopt, std::nullopt, "` (above Tab)" },
        { "Escape cancels", 0, Qt::Key_Escape, "\x1b", 0, std::nullopt, std::nullopt, "Tab" },
        { "Tab is the first preset", 1, Qt::Key_Tab, "\t", 0, 0, std::nullopt, "Tab" },
        { "q is named Q", 0, Qt::Key_Q, "q", 0, 3, 12, "Q" },
    };
    for (const RecordCase& c : cases) {
        // Emptying the store and then building a new window puts each case back at the defaults;
        // otherwise the key recorded by the case before would stand in the pop-up.
        sim.defaults().replaceAll({});
        beeps = 0;
        window = std::make_unique<SettingsWindow>();
        QComboBox* keys = find<QComboBox>(u"swKey%1"_s.arg(c.slot));
        const int choose = keys->findText(u"Choose a key…"_s);
        // findText gives -1 when the entry is absent, and index 0 is the first preset, so a usable
        // index must be above 0.
        ASSERT_GT(choose, 0) << c.what;
        Q_EMIT keys->activated(choose);
        ASSERT_TRUE(SwitcherPane::shared().recording()) << c.what;
        EXPECT_EQ(keys->currentText(), u"Press a key (Esc to cancel)"_s) << c.what;
        // The key goes to the pop-up itself, which must catch it while recording. Tab and Escape
        // would otherwise move the focus or be taken as ordinary keys.
        QTest::keyClick(keys, c.key, Qt::NoModifier);
        // Recording ends after one key whatever it was, so a refused key has to be tried again by
        // choosing the entry anew.
        EXPECT_FALSE(SwitcherPane::shared().recording()) << c.what;
        EXPECT_EQ(beeps, c.beeps) << c.what;
        const QString digit = QString::number(c.slot);
        EXPECT_EQ(stored(u"swKey"_s + digit),
            c.storedChoice ? std::optional(plist::Value(*c.storedChoice)) : std::nullopt)
            << c.what;
        EXPECT_EQ(stored(u"swKeyCode"_s + digit),
            c.storedCode ? std::optional(plist::Value(*c.storedCode)) : std::nullopt)
            << c.what;
        EXPECT_EQ(keys->currentText(), QString::fromUtf8(c.shows)) << c.what;
    }
    // After F6 the pop-up holds the three presets, F6, a separator and "Choose a key…".
    SwitcherPrefs::setCustom(2, 97, u"F6"_s);
    // A new window fills its pop-up from the stored custom key, which shows that the entry comes
    // from the store and not from the recording just made. Index 4 is the separator, hence 5 for
    // the last entry.
    window = std::make_unique<SettingsWindow>();
    QComboBox* keys = find<QComboBox>(u"swKey2"_s);
    EXPECT_EQ(keys->itemText(3), u"F6"_s);
    EXPECT_EQ(keys->currentIndex(), 3);
    EXPECT_EQ(keys->itemText(5), u"Choose a key…"_s);
}

TEST(SwitcherKeyNames, NamedKeysCharactersAndFunctionKeyCharacters)
{
    struct Case {
        quint16 code;
        QString characters;
        QString name;
    };
    // A known code has a fixed name and needs no characters. Otherwise the characters are trimmed
    // and put in capitals, so "q" gives "Q" and a spaced backquote gives the bare sign. Where
    // nothing printable is left, as with a tab, the private-use character U+F704 or no text, the
    // name falls back to "Key" and the code.
    const QList<Case> cases = {
        { 97, QString(), u"F6"_s },
        { 116, QString(), u"Page Up"_s },
        { 12, u"q"_s, u"Q"_s },
        { 50, u" ` "_s, u"`"_s },
        { 200, QString(QChar(0xF704)), u"Key 200"_s },
        { 201, u"\t"_s, u"Key 201"_s },
        { 202, QString(), u"Key 202"_s },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwitcherKeySlots::name(c.code, c.characters), c.name) << c.code;
    }
}

TEST_F(SettingsWindowTest, TheApplicationMenusListRunningAndListedApplications)
{
    using SwitcherAppLists::entries;
    // Flattens each entry to one line: a leading "- " for a separator above it and a trailing
    // "[x]" for an application on the list. The flag picks the list: false for the left-out
    // applications, true for the pass-through ones.
    auto titles = [&](bool pass) {
        QStringList out;
        for (const SwitcherAppLists::Entry& e : entries(pass, sim.workspace(), &sim.catalogue())) {
            out.append(
                (e.separatorBefore ? u"- "_s : QString()) + e.title + (e.listed ? u" [x]"_s : QString()));
        }
        return out;
    };
    // With nothing running and nothing listed the menu still has one entry, so it never opens
    // empty.
    EXPECT_EQ(titles(false), QStringList { u"No apps are open"_s });

    // Added in reverse so that the expected order shows the sorting. The accessory application is
    // left out of the menu, though it runs.
    sim.world().addApp({ .name = u"zed"_s, .bundleIdentifier = u"org.zed"_s });
    sim.world().addApp({ .name = u"Alpha"_s, .bundleIdentifier = u"org.alpha"_s });
    sim.world().addApp({ .name = u"Helper"_s,
        .bundleIdentifier = u"org.helper"_s,
        .activationPolicy = ActivationPolicy::Accessory });
    sim.catalogue().add({ u"/apps/gimp.desktop"_s, u"GNU Image Manipulation Program"_s, u"org.gimp"_s });
    // One listed application is running, one is merely installed and one is unknown. The installed
    // one follows a separator under its catalogue name; "org.nowhere" has no name to show and gets
    // no entry.
    SwitcherPrefs::setLeftOut({ u"org.gimp"_s, u"org.zed"_s, u"org.nowhere"_s });
    EXPECT_EQ(
        titles(false), (QStringList { u"Alpha"_s, u"zed [x]"_s, u"- GNU Image Manipulation Program [x]"_s }));

    SwitcherAppLists::toggle(false, u"org.zed"_s);
    // Toggling takes out just the identifier given. The unknown "org.nowhere" stays, so an
    // application that is absent for a while does not lose its place on the list.
    EXPECT_EQ(SwitcherPrefs::leftOut(), (QStringList { u"org.gimp"_s, u"org.nowhere"_s }));

    // The first change of the pass-through list stores the defaults with that one change.
    SwitcherAppLists::toggle(true, u"virt-manager"_s);
    QStringList expected = SwitcherPrefs::passDefaults();
    expected.removeOne(u"virt-manager"_s);
    EXPECT_EQ(stored(u"swPassApps"_s), plist::Value(expected));
    // removeOne does nothing when the item is absent. This proves that the defaults really held
    // it, so that the comparison above tests a removal.
    EXPECT_EQ(expected.size(), SwitcherPrefs::passDefaults().size() - 1);
}

// ---- Backup and restore ----

TEST_F(SettingsWindowTest, BackupAndRestoreRoundTripWithoutHistoryAndCity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The values cover text, a truth value, an integer, a real and lists, so the round trip also
    // shows that each type survives the XML.
    sim.defaults().set(u"runHistory"_s, QStringList { u"xterm"_s });
    sim.defaults().set(u"weatherCity"_s, u"Oslo"_s);
    sim.defaults().set(u"barTop"_s, true);
    sim.defaults().set(u"swKey0"_s, 2);
    sim.defaults().set(u"pinnedFolders"_s, QStringList { u"/home"_s });
    sim.defaults().set(u"colorStrength"_s, 0.5);
    const plist::Dict before = sim.defaults().dictionary();

    savePath = dir.filePath(u"Malvory settings.plist"_s);
    window->backupSettings();
    EXPECT_EQ(proposedName, u"Malvory settings.plist"_s);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    QFile file(*savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<plist::Value> saved = plist::readXml(file.readAll());
    ASSERT_TRUE(saved && saved->isDict());
    // The run history and the city are the two keys kept out of the file. The rest must come back
    // equal, so a newly added private key would have to be removed here as well.
    plist::Dict expected = before;
    expected.remove(u"runHistory"_s);
    expected.remove(u"weatherCity"_s);
    EXPECT_EQ(*saved->asDict(), expected);

    // Changes after the backup, with the window built.
    window->show();
    // barTop was stored as true, so this click turns it off, and the restore has to turn it on
    // again.
    find<QCheckBox>(u"barTop"_s)->click();
    // A key the backup does not hold. It must be gone afterwards, which shows that a restore
    // replaces the whole store and does not merge into it.
    sim.defaults().set(u"taskView"_s, true);
    changes = 0;

    openPath = savePath;
    window->restoreSettings();
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    EXPECT_EQ(sim.defaults().dictionary(), expected);
    // The built widgets still show the old values, so the window is dropped and not refreshed
    // control by control.
    EXPECT_EQ(window->window(), nullptr) << "the window was kept after a restore";
    EXPECT_EQ(changes, 1);
    // The old window is deleted later, by an event. No event loop runs in the test, so that event
    // is delivered by hand before the next window is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next showing builds it with the restored values.
    window->show();
    EXPECT_EQ(state(u"barTop"_s), u"on"_s);
    EXPECT_EQ(state(u"taskView"_s), u"off"_s);
    EXPECT_EQ(state(u"swKey0"_s), u"\\ (above Enter)"_s);
    // The city was left out of the backup, and the restore also cleared the stored one, so the
    // field is now empty.
    EXPECT_EQ(state(u"weatherCity"_s), u"\"\""_s);
    window->window()->close();
}

TEST_F(SettingsWindowTest, AnUnwritableBackupIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim.defaults().set(u"barTop"_s, true);
    // Two ways to fail: a folder that does not exist, and a path that is itself a folder. Neither
    // depends on file permissions, which would not stop a test run as root.
    const QStringList paths = { dir.filePath(u"missing/Malvory settings.plist"_s), dir.path() };
    for (const QString& path : paths) {
        problems.clear();
        savePath = path;
        window->backupSettings();
        ASSERT_EQ(problems.size(), 1) << qPrintable(path);
        EXPECT_TRUE(problems[0].startsWith(u"The settings could not be backed up. | "_s))
            << qPrintable(problems[0]);
        // Being longer than the fixed prefix is all that is asked of the reason, since its wording
        // comes from the system and may vary.
        EXPECT_GT(problems[0].size(), QStringLiteral("The settings could not be backed up. | ").size())
            << "no reason given";
    }
    EXPECT_FALSE(QFile::exists(paths[0]));
    // Hidden entries are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "a partial file was left";
}

// A disk that fills while the backup is written: the user is told, and the earlier backup under that
// name stays byte for byte, with nothing left beside it.
TEST_F(SettingsWindowTest, ABackupOntoAFullDiskIsReportedAndKeepsTheEarlierBackup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim.defaults().set(u"barTop"_s, true);
    savePath = dir.filePath(u"Malvory settings.plist"_s);
    window->backupSettings();
    ASSERT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    QFile earlierFile(*savePath);
    ASSERT_TRUE(earlierFile.open(QIODevice::ReadOnly));
    const QByteArray earlier = earlierFile.readAll();
    earlierFile.close();

    // A second setting makes the new backup differ from the first. With equal contents an
    // overwritten file could not be told from one that was kept.
    sim.defaults().set(u"swKey0"_s, 2);
    {
        // The limit is held by an object in its own block, so it is lifted before the test reads
        // the files again. The assertion after it makes sure that a backup which succeeds does so
        // under the limit.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.inForce());
        window->backupSettings();
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(u"The settings could not be backed up. | "_s))
        << qPrintable(problems[0]);
    EXPECT_GT(problems[0].size(), QStringLiteral("The settings could not be backed up. | ").size())
        << "no reason given";
    QFile kept(*savePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { u"Malvory settings.plist"_s })
        << "a partial file was left";
}

TEST_F(SettingsWindowTest, ARestoreFileThatIsNoBackupChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a small file and returns its path. The QFile is closed as the lambda returns, so the
    // bytes are on hand before the restore opens the file.
    auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString fifo = dir.filePath(u"fifo.plist"_s);
    // Opening a named pipe for reading normally waits for a writer, and none comes here, so a
    // restore that opened it like a plain file would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Four kinds of bad input: no file, text that is no property list, a well-formed list whose
    // root is an array and not a dictionary, and the pipe.
    const QStringList paths = {
        dir.filePath(u"missing.plist"_s),
        writeFile(u"text.plist"_s, "barTop = yes\n"),
        writeFile(u"array.plist"_s, plist::writeXml(plist::Value(plist::Array { 1, 2 }))),
        fifo,
    };
    sim.defaults().set(u"barTop"_s, true);
    const plist::Dict before = sim.defaults().dictionary();
    window->show();
    for (const QString& path : paths) {
        problems.clear();
        openPath = path;
        window->restoreSettings();
        ASSERT_EQ(problems.size(), 1) << qPrintable(path);
        EXPECT_TRUE(problems[0].startsWith(u"The settings could not be restored. | "_s))
            << qPrintable(problems[0]);
        EXPECT_EQ(sim.defaults().dictionary(), before) << qPrintable(path);
        // A refused file leaves the window built; it is dropped only once new values have really
        // been stored.
        EXPECT_NE(window->window(), nullptr) << qPrintable(path);
    }
    EXPECT_EQ(changes, 0);
    window->window()->close();
}

// Whatever a restored file holds is stored as the data it is; the readers hold it to their types.
TEST_F(SettingsWindowTest, ARestoreStoresValuesAsDataAndTheReadersKeepToTheirTypes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each known key gets a value its reader cannot use as it stands: text for a height, an array
    // for a city and a choice far above 3. The last key is one the program does not know.
    const plist::Dict file = {
        { u"barHeight"_s, plist::Value(u"$(touch /tmp/owned)"_s) },
        { u"weatherCity"_s, plist::Value(plist::Array { 1, 2 }) },
        { u"swKey0"_s, plist::Value(99) },
        { u"unknownKey"_s, plist::Value(u"kept"_s) },
    };
    QFile out(dir.filePath(u"odd.plist"_s));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(plist::writeXml(plist::Value(file)));
    out.close();
    openPath = out.fileName();
    window->restoreSettings();
    EXPECT_TRUE(problems.isEmpty());
    // The store holds exactly what the file held, the unknown key included. Checks of type and
    // range happen at reading, so the restore has no need to know each key.
    EXPECT_EQ(sim.defaults().dictionary(), file);
    EXPECT_EQ(Settings::barHeight(), 32.0) << "a text reads as 0, held at the lower limit";
    EXPECT_EQ(Settings::weatherCity(), QString());
    EXPECT_EQ(SwitcherPrefs::key(0), Choice::SlotKey::tab)
        << "held at 3, and without a recorded key the slot keeps its own preset";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(named, QStringList { QString() }) << "a restore names no setting: anything may have changed";
}

TEST_F(SettingsWindowTest, CancelledDialogsChangeNothing)
{
    sim.defaults().set(u"barTop"_s, true);
    // savePath and openPath were never set, so both hooks answer as a cancelled dialog does. A
    // cancel is no failure, and no problem is reported.
    window->backupSettings();
    window->restoreSettings();
    EXPECT_EQ(sim.defaults().dictionary().size(), 1);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(changes, 0);
}

// ---- The set-up checklist ----

TEST_F(SettingsWindowTest, SetUpRowsOpenTheDesktopsCounterpartsOrSayTheyAreMissing)
{
    window->build();
    // Collected by button text and in tree order, so the first is the top row of the checklist,
    // which is the one looked at next.
    QList<QPushButton*> opens;
    for (QPushButton* b : window->window()->findChildren<QPushButton*>()) {
        if (b->text() == u"Open"_s) {
            opens.append(b);
        }
    }
    ASSERT_EQ(opens.size(), 9);
    // Nothing installed: the settings rows cannot open and say so.
    EXPECT_FALSE(opens[0]->isEnabled());
    // Each row has its own label under the same object name, so the search starts at the button's
    // parent; from the window it would always find the first row's label.
    QLabel* path = opens[0]->parentWidget()->findChild<QLabel*>(u"setupPath"_s);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), u"Not on this computer"_s);
    window->openKeyboardSettings();
    EXPECT_EQ(problems.size(), 1);

    // Each row opens the installed tool for its job; the settings manager stands in for the mouse
    // and keyboard pages it carries, never for a window manager or power manager this computer lacks.
    const QString tool = SimUtilityApps::path(UtilityApp::systemSettings);
    const QString mouse = SimUtilityApps::path(UtilityApp::mouseSettings);
    const QString keyboard = SimUtilityApps::path(UtilityApp::keyboardSettings);
    const QString wm = SimUtilityApps::path(UtilityApp::windowManagerSettings);
    const QString power = SimUtilityApps::path(UtilityApp::powerSettings);
    // The tools installed, and what must be launched for them. With the settings manager alone,
    // the mouse row and the keyboard button fall back to it while the other two rows stay "-".
    // Once the special tools are there, they win.
    struct Case {
        QStringList installed;
        QStringList launched; // by the rows "wm-settings", "mouse-settings", "power-settings", then the
                              // keyboard button; "-" where the row says "Not on this computer"
    } cases[] = {
        { { tool }, { u"-"_s, tool, u"-"_s, tool } },
        { { tool, mouse, keyboard }, { u"-"_s, mouse, u"-"_s, keyboard } },
        { { mouse, keyboard, wm, power }, { wm, mouse, power, keyboard } },
    };
    for (const Case& c : cases) {
        // Takes out all five tools first, so that a case starts from an empty catalogue and not
        // from what the one before installed.
        for (const QString& path : { tool, mouse, keyboard, wm, power }) {
            sim.catalogue().remove(path);
        }
        for (const QString& path : c.installed) {
            sim.catalogue().add({ path, QFileInfo(path).baseName(), QString() });
        }
        // The rows are worked out from the catalogue, so a new window is made for each case. It
        // carries none of the fixture's hooks, and the problem dialog is replaced again to keep a
        // real one from opening.
        window = std::make_unique<SettingsWindow>();
        window->dialogs.problem = [this](QWidget*, const QString& t, const QString&) { problems.append(t); };
        window->build();
        QStringList launched;
        for (const char* row : { "wm-settings", "mouse-settings", "power-settings" }) {
            QPushButton* open = window->window()->findChild<QPushButton*>(QString::fromLatin1(row));
            ASSERT_NE(open, nullptr) << row;
            const QString where = open->parentWidget()->findChild<QLabel*>(u"setupPath"_s)->text();
            EXPECT_EQ(open->isEnabled(), where != u"Not on this computer"_s) << row;
            const int was = int(sim.catalogue().launched().size());
            // A click on a disabled button does nothing, so comparing the launch count before and
            // after gives "-" for a row that cannot open anything.
            open->click();
            launched << (sim.catalogue().launched().size() > was ? sim.catalogue().launched().last()
                                                                 : u"-"_s);
        }
        const int was = int(sim.catalogue().launched().size());
        window->openKeyboardSettings();
        launched << (sim.catalogue().launched().size() > was ? sim.catalogue().launched().last() : u"-"_s);
        EXPECT_EQ(launched, c.launched) << c.installed.join(u' ').toStdString();
    }
}

// The file manager opens in Home (never in the folder the shell was started from), or its own
// preferences tool where it has one.
TEST_F(SettingsWindowTest, FileManagerRowsOpenItsPreferencesToolWhereItHasOne)
{
    // Records what is opened with which application. It lives in this test alone, so the
    // platform's pointer to it is cleared at the end, before the fixture is torn down.
    SimFileActions opener;
    sim.platform().fileActions = &opener;
    const QString files = SimUtilityApps::path(UtilityApp::fileManager);
    sim.catalogue().add({ files, u"Files"_s, u"thunar"_s });
    window->openSetup(u"files"_s);
    window->openSetup(u"files-settings"_s);
    // The expected call: the home folder opened with the file manager's desktop entry. Without a
    // preferences tool both rows must make this same call.
    const SimFileActions::OpenWith inHome { { QDir::homePath() }, files };
    EXPECT_EQ(opener.openedWith(), (QList<SimFileActions::OpenWith> { inHome, inHome }))
        << "no preferences tool: the file manager";
    EXPECT_TRUE(sim.catalogue().launched().isEmpty());

    sim.catalogue().add(
        { u"/apps/thunar-settings.desktop"_s, u"File Manager Settings"_s, u"thunar-settings"_s });
    window->openSetup(u"files-settings"_s);
    window->openSetup(u"files"_s);
    EXPECT_EQ(sim.catalogue().launched(), (QStringList { u"/apps/thunar-settings.desktop"_s }));
    // A third entry, from the "files" row. The preferences tool was launched by its own path
    // instead and adds nothing here.
    EXPECT_EQ(opener.openedWith(), (QList<SimFileActions::OpenWith> { inHome, inHome, inHome }));
    EXPECT_TRUE(problems.isEmpty());
    sim.platform().fileActions = nullptr;
}

// ---- The fit check ----

TEST(FitLine, PrintsTheSevenItemsWithTheirVerdicts)
{
    struct Case {
        double w, h, W, H;
        QString line;
        bool fails;
    };
    // Sizes are cut to whole numbers, so 500.9 of 872.5 prints as 500 of 872. Width has a slack of
    // 16: against 760, 776 passes and 777 fails. Height has none, so 873 against 872 is too tall.
    // The space after the verdict stays even when no width remark follows.
    const QList<Case> cases = {
        { 700, 500.9, 760, 872.5, u"Look needs 500 of 872 ok "_s, false },
        { 776, 500, 760, 872, u"Look needs 500 of 872 ok "_s, false },
        { 777, 500, 760, 872, u"Look needs 500 of 872 ok TOO WIDE 777 of 760"_s, true },
        { 700, 873, 760, 872, u"Look needs 873 of 872 TOO TALL "_s, true },
        { 800, 900, 760, 872, u"Look needs 900 of 872 TOO TALL TOO WIDE 800 of 760"_s, true },
    };
    for (const Case& c : cases) {
        // Starts at the opposite of what is expected, so a function that never wrote its result
        // would fail.
        bool fails = !c.fails;
        EXPECT_EQ(fitLine(u"Look"_s, c.w, c.h, c.W, c.H, &fails), c.line);
        EXPECT_EQ(fails, c.fails) << qPrintable(c.line);
    }
}

TEST_F(SettingsWindowTest, TheShippedPagesFitAndAPageTooWideFails)
{
    bool fits = false;
    const QStringList lines = window->fitLines(&fits);
    // The line must end right after "ok" and its space, so a width remark fails the match as
    // surely as "TOO TALL" does.
    const QRegularExpression format(
        u"^(Look|Features|Keyboard|Alt \\+ Tab|More|Desktop set-up) needs \\d+ of \\d+ ok $"_s);
    ASSERT_EQ(lines.size(), 6);
    for (const QString& line : lines) {
        EXPECT_TRUE(format.match(line).hasMatch()) << qPrintable(line);
    }
    EXPECT_TRUE(fits);
    // The check can be run without putting the window on the screen.
    EXPECT_FALSE(window->window()->isVisible());
    const int contentWidth = window->tabView()->currentWidget()->width();

    // Just inside and just outside the width slack of 16, measured from the width a page really
    // gets and not from a fixed number, so the test holds when the window's size changes.
    for (int extra : { 16, 17 }) {
        SettingsWindow other;
        other.extraPage = [&] {
            auto* page = new QWidget;
            // The height is kept tiny, so the width alone can make this page fail.
            page->setMinimumSize(contentWidth + extra, 10);
            return page;
        };
        const QStringList withTest = other.fitLines(&fits);
        ASSERT_EQ(withTest.size(), 7);
        if (extra == 16) {
            EXPECT_TRUE(fits) << qPrintable(withTest.last());
            EXPECT_TRUE(withTest.last().endsWith(u" ok "_s)) << qPrintable(withTest.last());
        } else {
            EXPECT_FALSE(fits);
            EXPECT_TRUE(
                withTest.last().endsWith(u"ok TOO WIDE %1 of %2"_s.arg(contentWidth + 17).arg(contentWidth)))
                << qPrintable(withTest.last());
        }
    }
}

// The layout pop-up offers the layouts that change something on X11, and stores the chosen one's
// own value; "Swap Globe and Control" (X11 never sees a Globe key) is not among them.
TEST_F(SettingsWindowTest, TheLayoutPopUpOffersWhatWorksHereAndStoresItsValue)
{
    // Layout 1 is a stored value the pop-up does not offer, which is why no entry is selected
    // below. The pop-up does not pretend that another layout is in use.
    Settings::setKeyLayout(1);
    window->build();
    auto* layouts = window->window()->findChild<QComboBox*>(u"keyLayout"_s);
    ASSERT_NE(layouts, nullptr);
    QStringList titles;
    for (int i = 0; i < layouts->count(); ++i) {
        titles << layouts->itemText(i);
    }
    EXPECT_EQ(
        titles, (QStringList { KeyLayouts::title(KeyLayout::mac), KeyLayouts::title(KeyLayout::windows) }));
    EXPECT_EQ(layouts->currentIndex(), -1);
    layouts->setCurrentIndex(1);
    Q_EMIT layouts->activated(1);
    // The second entry has index 1 but stores 2, so the value belongs to the layout and not to its
    // place in the list.
    EXPECT_EQ(Settings::keyLayout(), 2);
}

// ---- What the pages draw ----

namespace {

// A pop-up's own style option, as it paints itself with it.
struct PopUpOptions : QComboBox {
    // The function is protected, so its address can be taken only through a derived class. Its
    // type is still a member of QComboBox, so it can be called on any pop-up, and no object of
    // this struct is ever made.
    static constexpr auto init = &PopUpOptions::initStyleOption;
};

// Why a widget does not show its text whole, or nothing when it does: a label or check box smaller
// than its text needs (wrapped where it wraps), a button narrower than its title, a pop-up whose
// field is narrower than the item it shows.
std::optional<QString> cutText(QWidget* w)
{
    // Builds the message with the size needed and the size given. A needed height of 0 means that
    // only the width was judged.
    const auto tooSmall = [](const QString& text, QSize needs, QSize has) {
        return u"'%1' needs %2x%3, has %4x%5"_s.arg(text)
            .arg(needs.width())
            .arg(needs.height())
            .arg(has.width())
            .arg(has.height());
    };
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
        // A wrapping label has no single size hint to go by. Its width need is that of its text
        // wrapped into the present width, which exceeds it only when one word is too long; its
        // height need is what that width calls for. The tall rectangle keeps the height from
        // limiting the measurement.
        const QSize needs = label->wordWrap()
            ? QSize(label->fontMetrics()
                        .boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, label->text())
                        .width(),
                label->heightForWidth(label->width()))
            : label->sizeHint();
        if (needs.width() > label->width() || needs.height() > label->height()) {
            return tooSmall(label->text(), needs, label->size());
        }
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // A box that wraps reports a height for its width, and its minimum width is then what it
        // cannot go below. One that does not wrap has to get its full size hint.
        const QSize needs = box->hasHeightForWidth()
            ? QSize(box->minimumSizeHint().width(), box->heightForWidth(box->width()))
            : box->sizeHint();
        if (needs.width() > box->width() || needs.height() > box->height()) {
            return tooSmall(box->text(), needs, box->size());
        }
    } else if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
        // The extra 4 pixels keep the title off the button's edges. The button's frame is not
        // counted, so this is a lower bound for the width.
        const int needs = button->fontMetrics().horizontalAdvance(button->text()) + 4;
        if (needs > button->width()) {
            return tooSmall(button->text(), QSize(needs, 0), button->size());
        }
    } else if (auto* popup = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        (popup->*PopUpOptions::init)(&option);
        // The frame and the arrow take part of the pop-up, so its text is measured against the
        // edit field the style leaves, not against the whole widget.
        const QRect field = popup->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
        const int needs = popup->fontMetrics().horizontalAdvance(popup->currentText());
        if (needs > field.width()) {
            return tooSmall(popup->currentText(), QSize(needs, 0), field.size());
        }
    }
    return std::nullopt;
}

// Every layout done: a change goes up one level of layouts per round of events.
void laidOut()
{
    // Qt passes a layout request to the parent as a new event, so one round is not enough for
    // nested layouts. Ten is a fixed bound; a page nested more deeply than that would need more.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The page a tab holds, inside its scroll area.
QWidget* pageOf(QScrollArea* scroll)
{
    // The scroll area holds a container, and the page is the first item in its layout. Null comes
    // back at any missing step, including a null scroll area from a failed cast, so callers can
    // check once.
    QWidget* container = scroll ? scroll->widget() : nullptr;
    if (!container || !container->layout() || container->layout()->count() == 0) {
        return nullptr;
    }
    return container->layout()->itemAt(0)->widget();
}

// The application's font at that size while it lives, and the shell's look on it.
class DesktopFont {
public:
    // The font, palette and style sheet are saved in the initialisers, before the body changes
    // them. The look goes on first and the font after it, so the size asked for is the one that
    // stays.
    explicit DesktopFont(int points)
        : m_font(QApplication::font())
        , m_palette(QApplication::palette())
        , m_sheet(qApp->styleSheet())
    {
        ShellLook::applyToApplication();
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    // Puts back all three, also when a failed assertion leaves the test early. Declare it before a
    // window, so that the window is gone before the font changes under it.
    ~DesktopFont()
    {
        QApplication::setFont(m_font);
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
    }

private:
    QFont m_font;
    QPalette m_palette;
    QString m_sheet;
};

} // namespace

// At every desktop font from 9 to 12 points every text of every page is shown whole: labels and
// check boxes wrap where the page is narrower than they are, none is cut. The fit check says what
// the window draws: the height each page is drawn at, and "TOO TALL" exactly where the page scrolls;
// no page scrolls sideways.
TEST_F(SettingsWindowTest, EveryTextIsWholeAndTheFitCheckSaysWhatIsDrawnAtNineToTwelvePoints)
{
    for (int points : { 9, 10, 11, 12 }) {
        SCOPED_TRACE(testing::Message() << points << " points");
        const DesktopFont font(points);
        SettingsWindow shown;
        shown.show(u"Look"_s);
        bool fits = false;
        // Taken while the window is shown, so the lines can be compared with the sizes drawn. The
        // flag is not checked: at a large font a page may be too tall, as long as the line says so
        // and the page scrolls.
        const QStringList lines = shown.fitLines(&fits);
        QTabWidget* tabs = shown.tabView();
        ASSERT_EQ(lines.size(), tabs->count());
        for (int i = 0; i < tabs->count(); ++i) {
            // A page behind another tab may not have its final size yet, so each is brought to the
            // front and its layouts are finished before it is measured.
            tabs->setCurrentIndex(i);
            laidOut();
            auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i));
            QWidget* page = pageOf(scroll);
            ASSERT_NE(page, nullptr) << qPrintable(tabs->tabText(i));
            // The pattern has no end mark, so a width remark would still match here; sideways
            // scrolling is checked on its own below.
            static const QRegularExpression format(u"^(.+) needs (\\d+) of (\\d+) (ok|TOO TALL) "_s);
            const QRegularExpressionMatch line = format.match(lines[i]);
            ASSERT_TRUE(line.hasMatch()) << qPrintable(lines[i]);
            EXPECT_EQ(line.captured(1), tabs->tabText(i));
            EXPECT_EQ(line.captured(2).toInt(), page->height()) << qPrintable(lines[i]);
            // A scroll bar's maximum is above 0 exactly when the content is taller than the view,
            // so this ties the printed verdict to what the user sees.
            EXPECT_EQ(line.captured(4) == u"TOO TALL"_s, scroll->verticalScrollBar()->maximum() > 0)
                << qPrintable(lines[i]);
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << qPrintable(lines[i]);
            for (QWidget* w : page->findChildren<QWidget*>()) {
                // Skips widgets hidden on purpose, such as the note about a missing compositor,
                // which may have no proper size while hidden.
                if (w->isVisibleTo(page)) {
                    if (const std::optional<QString> cut = cutText(w)) {
                        ADD_FAILURE() << qPrintable(tabs->tabText(i)) << ": " << qPrintable(*cut);
                    }
                }
            }
        }
        shown.window()->close();
    }
}

// The key recorder's prompt stands whole in its pop-up, at every desktop font from 9 to 12 points.
TEST_F(SettingsWindowTest, TheRecordersPromptFitsItsPopUp)
{
    for (int points : { 9, 10, 11, 12 }) {
        SCOPED_TRACE(testing::Message() << points << " points");
        const DesktopFont font(points);
        SettingsWindow shown;
        shown.show(u"Alt + Tab"_s);
        auto* keys = shown.window()->findChild<QComboBox*>(u"swKey1"_s);
        ASSERT_NE(keys, nullptr);
        Q_EMIT keys->activated(keys->findText(u"Choose a key…"_s));
        laidOut();
        // Makes sure that the prompt is the text on show before it is measured; otherwise the
        // check would pass on a shorter entry.
        ASSERT_EQ(keys->currentText(), u"Press a key (Esc to cancel)"_s);
        const std::optional<QString> cut = cutText(keys);
        EXPECT_FALSE(cut) << qPrintable(cut.value_or(QString()));
        // Escape ends the recording. The pane is shared, so it would otherwise still be recording
        // when this window is gone and the next font's turn comes.
        SwitcherPane::shared().keyPressed(Key::escape, u"\x1b"_s);
        shown.window()->close();
    }
}

// A colour well shows the very colour stored, not a shade of it, and a colour chosen afterwards.
TEST_F(SettingsWindowTest, AColourWellShowsTheStoredColour)
{
    const DesktopFont font(10);
    Settings::setBarColor(QColor(255, 59, 48));
    Settings::setFileManagerColor(QColor(10, 132, 255));
    window->show(u"Look"_s);
    // Draws the widget into an image and takes the pixel at its centre, so the test sees the
    // painted result, style sheet included, and not the colour the button was told to use.
    const auto middle
        = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); };
    auto* bar = find<QPushButton>(u"barColor"_s);
    auto* files = find<QPushButton>(u"finderColor"_s);
    EXPECT_EQ(middle(bar), QColor(255, 59, 48));
    EXPECT_EQ(middle(files), QColor(10, 132, 255));
    window->pickBarColour(QColor(52, 199, 89));
    // The well must repaint after a pick while the window stays open, and not just when it is
    // built.
    EXPECT_EQ(middle(bar), QColor(52, 199, 89));
}

// Without a compositor the blur's slider says why it is off and cannot be moved; it follows the
// compositor starting and stopping while the window is open.
TEST_F(SettingsWindowTest, TheBlurSliderNeedsACompositorAndSaysSo)
{
    window->show(u"Look"_s);
    auto* blur = find<QSlider>(u"opacity"_s);
    auto* why = find<QLabel>(u"needsCompositor"_s);
    EXPECT_TRUE(blur->isEnabled());
    // Asks whether the label would show with the window, which depends on its own hidden state and
    // that of the widgets between them.
    EXPECT_FALSE(why->isVisibleTo(window->window()));
    sim.compositing().setRunning(false);
    // The compositor's change reaches the window through scheduled work, so the slider keeps its
    // old state until the pending tasks have run.
    sim.scheduler().runPending();
    EXPECT_FALSE(blur->isEnabled());
    EXPECT_TRUE(why->isVisibleTo(window->window()));
    sim.compositing().setRunning(true);
    sim.scheduler().runPending();
    // The slider comes back without a new window, so it follows each change and not just the state
    // found at building.
    EXPECT_TRUE(blur->isEnabled());
    EXPECT_FALSE(why->isVisibleTo(window->window()));
}

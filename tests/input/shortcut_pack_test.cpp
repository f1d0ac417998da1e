/*
 * Runs scripted key events through the shortcut table and checks three results per script: which
 * events were passed or swallowed, which chords were posted instead, and which shell targets were
 * called. The fixture fills the static target table with recorders that append to one shared
 * `actions` list, so the order of calls is checked too. Tables of rows give the layout, front
 * application, focus and switches. Further tests cover a file manager that hangs or shows a
 * dialog, applications that already have the Windows habits, and the list of chords the shell
 * claims. Table and repeat flag are static, so the fixture must clear them after a test.
 */
#include "key_script.h"

#include "main/input/file_cut.h"
#include "main/input/plain_paste.h"
#include "main/input/shortcut_pack.h"
#include "platform/port/keys.h"

namespace {

// The table behind the real key hooks, every target writing down what it was asked.
class ShortcutScript : public KeyScriptTest {
protected:
    // The base is set up first and torn down last, so the static table is filled and emptied while
    // the rest of the fixture is in place.
    void SetUp() override
    {
        KeyScriptTest::SetUp();
        // Both handlers hang on the same tap, so an expected "p" means that neither the table nor
        // FileCut took the key.
        tap->targets().shortcutTable = ShortcutPack::handle;
        tap->targets().fileCut = FileCut::handle;
        ShortcutTargets& t = ShortcutPack::targets();
        // A factory: the outer lambda returns a recorder that keeps the bare pointer `what`. Pass
        // string literals, which live as long as the program; a temporary's buffer would be gone
        // by the time the key arrives.
        auto note
            = [this](const char* what) { return [this, what] { actions << QString::fromLatin1(what); }; };
        t.runDialog = note("run");
        t.addressBarRefresh = note("refresh");
        t.addressBarFocus = note("addressFocus");
        t.openHome = note("home");
        t.openSettings = note("settings");
        t.lock = note("lock");
        t.emojiPicker = note("emoji");
        t.barButton = [this](int n) { actions << QStringLiteral("button(%1)").arg(n); };
        // Writes the zone as its enum number and the flag as 0 or 1. In the rows below, Win+Left
        // gives "snap(0,1)" and Win+Up gives "snap(2,0)", so renumbering SnapZone changes the
        // expected texts.
        t.snapFocused = [this](SnapZone z, bool assist) {
            actions << QStringLiteral("snap(%1,%2)").arg(int(z)).arg(assist);
        };
        t.minimizeFocused = note("minimize");
        t.areaCapture = note("capture");
        t.plainPaste = note("plainPaste");
        t.taskManager = note("taskManager");
        t.closeActiveWindow = note("close");
        // These two read the members at the moment of the call, so a test can change `front` or
        // `shellKeyWindow` after SetUp and the next key sees the new value.
        t.frontBundleIdentifier = [this] { return front; };
        t.shellHasKeyWindow = [this] { return shellKeyWindow; };
    }
    void TearDown() override
    {
        // The recorders captured `this`. Left in the static table they would outlive the fixture,
        // and a later call would write into a destroyed object.
        ShortcutPack::targets() = {};
        // Static as well: a true left behind could make the first press of the next test count as
        // a repeat, and one-shot actions ignore repeats.
        ShortcutPack::isRepeat = false;
        FileCut::reset();
        PlainPaste::reset();
        KeyScriptTest::TearDown();
    }

    // A window of the front application whose element reads as a text field, given the focus.
    void focusTextField()
    {
        const qint32 pid = sim.world().addApp({ .name = QStringLiteral("Finder") });
        const quint32 wid = sim.world().addWindow(pid, {});
        // The role goes on the window's own element, which then becomes the system-wide focus, so
        // no separate text field has to be built.
        sim.world().setAttribute(wid, QStringLiteral("AXRole"), AxValue::text(QStringLiteral("AXTextField")));
        sim.world().setSystemAttribute(
            QStringLiteral("AXFocusedUIElement"), AxValue::element(sim.world().windowElement(wid)));
    }

    // The answer of `shellHasKeyWindow`. While it is true the file manager's keys pass even with
    // the file manager in front, as the row shellPanelGetsKeys expects for F3.
    bool shellKeyWindow = false;
};

const QString finder = QStringLiteral("thunar"); // the simulated file manager's id
// The browsers are both needed: Home and End become ctrl+a and ctrl+e style chords in either, but
// Ctrl+Shift+V is left to Chrome and taken in Safari. TextEdit plays the application without
// special treatment.
const QString safari = QStringLiteral("com.apple.Safari");
const QString chrome = QStringLiteral("com.google.Chrome");
const QString textEdit = QStringLiteral("com.apple.TextEdit");

// Where the keyboard focus is during a row. `fileList` sets nothing up and relies on the rule that
// a focus which cannot be read counts as the file list; the other two call focusTextField() or set
// `shellKeyWindow`.
enum Focus { fileList, textField, shellWindow };
// Not a layout value: the test body replaces it by running the row in layout 0 and then in layout
// 2, with the same expectations.
constexpr int anyLayout = -1;

// An aggregate filled by position. The last two fields have defaults, so most rows stop after
// `actions`; a row that names a focus has to give `settings` first, as "" if no switch changes.
struct Row {
    const char* name;
    int layout; // 2: the Windows laptop layout
    QString front;
    const char* input;
    const char* outcomes; // per event: p passed, s swallowed
    // Compared as text and in order. The rows write the modifiers as ctrl, opt, shift, cmd, so a
    // cmd+shift in `input` can come back as "shift+cmd+down".
    QStringList posted;
    QStringList actions;
    const char* settings = ""; // "+name" turns a switch on, "-name" off
    Focus focus = fileList;
    // GoogleTest finds this through argument-dependent lookup and prints the row's name in its
    // messages, where it would otherwise dump the bytes of the struct.
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

// Splits at spaces; the first character of a word is the sign and the rest the name. "+addressBar
// -winD" calls setAddressBar(true) and then setWinD(false). An empty string changes nothing.
void apply(const QString& settings)
{
    // A name used in a row's `settings` needs an entry here; a missing one fails the row at the
    // assertion below.
    static const QHash<QString, void (*)(bool)> switches {
        { QStringLiteral("runDialog"), Settings::setRunDialog },
        { QStringLiteral("fileManagerKeys"), Settings::setFileManagerKeys },
        { QStringLiteral("addressBar"), Settings::setAddressBar },
        { QStringLiteral("typingKeys"), Settings::setTypingKeys },
        { QStringLiteral("winShortcuts"), Settings::setWinShortcuts },
        { QStringLiteral("winNumbers"), Settings::setWinNumbers },
        { QStringLiteral("fileCut"), Settings::setFileCut },
        { QStringLiteral("winD"), Settings::setWinD },
    };
    for (const QString& word : settings.split(u' ', Qt::SkipEmptyParts)) {
        const auto set = switches.value(word.mid(1));
        // For an unknown name value() gives a null function pointer, so this check has to stand
        // before the call. The assertion leaves only apply(): the row is marked as failed, but its
        // test body carries on.
        ASSERT_TRUE(set) << word.toStdString();
        set(word.startsWith(u'+'));
    }
}

class ShortcutRows : public ShortcutScript, public testing::WithParamInterface<Row> { };

// Switches, front application and focus are set once per row, and the script then runs once per
// layout against the same expectations.
TEST_P(ShortcutRows, KeysInChordsAndActionsOut)
{
    const Row& r = GetParam();
    apply(QString::fromLatin1(r.settings));
    // An empty `front` keeps what the base fixture set, which is how the rows without a front
    // application are written.
    if (!r.front.isEmpty()) {
        front = r.front;
    }
    if (r.focus == textField) {
        focusTextField();
    }
    shellKeyWindow = r.focus == shellWindow;
    // A row of any layout is the same in both.
    for (int layout : r.layout == anyLayout ? QList<int> { 0, 2 } : QList<int> { r.layout }) {
        // Puts the layout number into failure messages, since a row of any layout runs twice under
        // one test name.
        SCOPED_TRACE(layout);
        Settings::setKeyLayout(layout);
        // Both records start empty for each layout. Without this the second pass of
        // altReturnGetsInfo would find four "cmd+i" where the row expects two.
        sim.eventTap().clearRecords();
        actions.clear();
        // As a std::string the result is compared with the C string by content, and a mismatch
        // prints as readable letters.
        EXPECT_EQ(run(QString::fromLatin1(r.input)).toStdString(), r.outcomes);
        EXPECT_EQ(posted(), r.posted);
        EXPECT_EQ(actions, r.actions);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, so `name` has to keep to that in each table.
auto rowName = [](const auto& info) { return std::string(info.param.name); };

// clang-format off
const Row runDialogRows[] = {
    { "winRWindows", 2, textEdit, "key r ctrl", "s", {}, { "run" } },
    { "winRMac", 0, textEdit, "key r ctrl+opt", "s", {}, { "run" } },
    { "winRHeldOpensOnce", 2, textEdit, "key r ctrl, repeat r ctrl, repeat r ctrl", "sss", {}, { "run" } },
    { "winRMacHeldOpensOnce", 0, "", "key r ctrl+opt, repeat r ctrl+opt", "ss", {}, { "run" } },
    { "winShiftRIsNot", 2, textEdit, "key r ctrl+shift", "p", {}, {} },
    { "macControlRIsNot", 0, textEdit, "key r ctrl", "p", {}, {} },
    { "windowsControlOptionRIsNot", 2, textEdit, "key r ctrl+opt", "p", {}, {} },
    { "runDialogOff", 2, textEdit, "key r ctrl", "p", {}, {}, "-runDialog" },
};
// The Win key is written as ctrl in layout 2 and as ctrl+opt in layout 0, and each form passes in
// the other layout. A held key is swallowed on each repeat but acts once: winRHeldOpensOnce has
// three events, "sss" and a single "run". Letting the repeats pass would hand them to the
// application in front.
INSTANTIATE_TEST_SUITE_P(RunDialog, ShortcutRows, testing::ValuesIn(runDialogRows), rowName);

// The Ctrl key of a Windows keyboard is written as cmd in layout 2, so windowsCtrlESearches sends
// cmd and gets cmd+f, while the same input passes in layout 0. Unlike the one-shot actions, a
// translated chord is posted again for a repeat: Alt+Return pressed and repeated gives two
// "cmd+i".
const Row finderRows[] = {
    { "altReturnGetsInfo", anyLayout, finder, "key return opt, repeat return opt", "ss", { "cmd+i", "cmd+i" }, {} },
    { "altUpGoesUp", anyLayout, finder, "key up opt", "s", { "cmd+up" }, {} },
    { "shiftForwardDeleteDeletes", anyLayout, finder, "key fdel shift", "s", { "opt+cmd+delete" }, {} },
    { "f3Searches", anyLayout, finder, "key f3", "s", { "cmd+f" }, {} },
    { "windowsCtrlESearches", 2, finder, "key e cmd", "s", { "cmd+f" }, {} },
    { "macCommandEIsNot", 0, finder, "key e cmd", "p", {}, {} },
    { "windowsCtrlShiftCCopiesPath", 2, finder, "key c cmd+shift", "s", { "opt+cmd+c" }, {} },
    { "macControlShiftCCopiesPath", 0, finder, "key c ctrl+shift", "s", { "opt+cmd+c" }, {} },
    { "macControlShiftNNewFolder", 0, finder, "key n ctrl+shift", "s", { "shift+cmd+n" }, {} },
    { "windowsControlShiftNIsNot", 2, finder, "key n ctrl+shift", "p", {}, {} },
    { "f5RefreshesOnce", anyLayout, finder, "key f5, repeat f5, repeat f5", "sss", {}, { "refresh" }, "+addressBar" },
    { "f5WithoutAddressBarReloads", anyLayout, finder, "key f5, repeat f5", "ss", { "cmd+r", "cmd+r" }, {} },
    { "notInFinder", anyLayout, textEdit, "key return opt, key f3", "pp", {}, {} },
    { "renameFieldGetsKeys", anyLayout, finder, "key return opt, key f3", "pp", {}, {}, "", textField },
    { "shellPanelGetsKeys", anyLayout, finder, "key f3", "p", {}, {}, "", shellWindow },
    { "finderKeysOff", anyLayout, finder, "key return opt, key f3, key return", "ppp", {}, {}, "-fileManagerKeys" },
    { "returnOpens", anyLayout, finder, "key return, repeat return", "ss", { "cmd+o", "cmd+o" }, {} },
    { "f2Renames", anyLayout, finder, "key f2, key f2 shift", "ss", { "return", "return" }, {} },
    { "forwardDeleteTrashes", anyLayout, finder, "key fdel", "s", { "cmd+delete" }, {} },
    { "deleteGoesBack", anyLayout, finder, "key delete", "s", { "cmd+[" }, {} },
    { "shiftReturnIsNot", anyLayout, finder, "key return shift", "p", {}, {} },
    { "renameFieldReturnAndF2", anyLayout, finder, "key return, key f2", "pp", {}, {}, "", textField },
    { "moreFileManagerKeysOff", anyLayout, finder, "key return, key f2, key delete", "ppp", {}, {}, "-fileManagerKeys" },
};
// F5 has two meanings here. With the address bar on, three events give one "refresh" and no chord;
// with it off, cmd+r is posted for the press and again for the repeat. A text field, a shell
// window or the switched-off setting lets the file manager's keys through.
INSTANTIATE_TEST_SUITE_P(FileManagerKeys, ShortcutRows, testing::ValuesIn(finderRows), rowName);

// The address bar is off unless a row turns it on, as addressBarOff shows. In layout 0 Alt+D is
// wanted twice: Show Desktop wins while `winD` is on, and the address bar gets the key once it is
// off. The "desktop" entry comes from the base fixture, since SetUp here installs no such
// recorder.
const Row addressBarRows[] = {
    { "altDFocuses", 2, finder, "key d opt, repeat d opt", "ss", {}, { "addressFocus" }, "+addressBar" },
    { "macAltDIsShowDesktop", 0, finder, "key d opt", "s", {}, { "desktop" }, "+addressBar" },
    { "macAltDWithoutShowDesktop", 0, finder, "key d opt", "s", {}, { "addressFocus" }, "+addressBar -winD" },
    { "windowsCtrlLFocuses", 2, finder, "key l cmd", "s", {}, { "addressFocus" }, "+addressBar" },
    { "macControlLFocuses", 0, finder, "key l ctrl", "s", {}, { "addressFocus" }, "+addressBar" },
    { "macCommandLIsNot", 0, finder, "key l cmd", "p", {}, {}, "+addressBar" },
    { "withShiftIsNot", anyLayout, finder, "key l cmd+shift", "p", {}, {}, "+addressBar" },
    { "addressBarOff", anyLayout, finder, "key l cmd", "p", {}, {} },
    { "needsNoFileManagerKeys", 2, finder, "key l cmd", "s", {}, { "addressFocus" }, "+addressBar -fileManagerKeys" },
    { "notInOtherApps", anyLayout, safari, "key l cmd", "p", {}, {}, "+addressBar" },
};
// The address bar does not depend on `fileManagerKeys`, but it does need the file manager in
// front: the same chord passes in Safari. Modifiers must match exactly, so an added Shift passes
// too.
INSTANTIATE_TEST_SUITE_P(AddressBar, ShortcutRows, testing::ValuesIn(addressBarRows), rowName);

// The target depends on the application: Home becomes ctrl+a in a browser and cmd+left elsewhere,
// also with no front application. Shift is carried over so that selecting works, as in
// shift+cmd+left. With cmd held the key goes to the top or bottom in browsers too. The file list
// keeps its own Home, but a rename field gets the translation.
const Row typingRows[] = {
    { "homeInSafari", anyLayout, safari, "key home, key end", "ss", { "ctrl+a", "ctrl+e" }, {} },
    { "shiftEndInChrome", anyLayout, chrome, "key end shift", "s", { "ctrl+shift+e" }, {} },
    { "homeInTextEdit", anyLayout, textEdit, "key home, repeat home", "ss", { "cmd+left", "cmd+left" }, {} },
    { "shiftHomeInTextEdit", anyLayout, textEdit, "key home shift", "s", { "shift+cmd+left" }, {} },
    { "commandHomeGoesToTop", anyLayout, textEdit, "key home cmd, key end cmd+shift", "ss", { "cmd+up", "shift+cmd+down" }, {} },
    { "commandHomeInSafariToo", anyLayout, safari, "key home cmd", "s", { "cmd+up" }, {} },
    { "homeInFinderListIsFinders", anyLayout, finder, "key home, key end", "pp", {}, {} },
    { "homeInFinderRenameField", anyLayout, finder, "key home", "s", { "cmd+left" }, {}, "", textField },
    { "controlHomeIsNot", anyLayout, textEdit, "key home ctrl", "p", {}, {} },
    { "noFrontApp", anyLayout, "", "key end", "s", { "cmd+right" }, {} },
    { "windowsCtrlLeftWordWise", 2, textEdit, "key left cmd, key right cmd+shift, repeat up cmd", "sss",
      { "opt+left", "opt+shift+right", "opt+up" }, {} },
    { "windowsCtrlBackspace", 2, textEdit, "key delete cmd, key fdel cmd+shift", "ss", { "opt+delete", "opt+fdel" }, {} },
    { "windowsCtrlYRedoes", 2, textEdit, "key y cmd", "s", { "shift+cmd+z" }, {} },
    { "windowsCtrlShiftYIsNot", 2, textEdit, "key y cmd+shift", "p", {}, {} },
    { "macCommandLeftIsNot", 0, textEdit, "key left cmd, key y cmd, key delete cmd", "ppp", {}, {} },
    { "windowsWordWiseNotInFinderList", 2, finder, "key left cmd, key y cmd", "pp", {}, {}, "-fileManagerKeys" },
    { "typingKeysOff", 2, textEdit, "key home, key left cmd, key y cmd", "ppp", {}, {}, "-typingKeys" },
};
// In layout 2 cmd is turned into opt for arrows and deletion, and Shift stays: cmd+shift+right
// becomes opt+shift+right. Ctrl+Y becomes shift+cmd+z, yet with Shift already held it passes. In
// layout 0 the same inputs are ordinary Mac chords and must pass.
INSTANTIATE_TEST_SUITE_P(TypingKeys, ShortcutRows, testing::ValuesIn(typingRows), rowName);

// Actions of the shell run on the press and ignore repeats: 3, repeat 3, 9 are all swallowed but
// give only button(3) and button(9). Back and forward in a browser are translations, so there even
// a repeat posts its chord. Win+Period posts the system's chord although an emoji recorder is
// installed, because the Windows habits are off here.
const Row winRows[] = {
    { "winEOpensHomeOnce", 2, textEdit, "key e ctrl, repeat e ctrl", "ss", {}, { "home" } },
    { "winNumberClicksButton", 2, textEdit, "key 3 ctrl, repeat 3 ctrl, key 9 ctrl", "sss", {},
      { "button(3)", "button(9)" }, "+winNumbers" },
    { "winNumberOffIsNot", 2, textEdit, "key 3 ctrl", "p", {}, {} },
    { "winIOpensSettings", 2, textEdit, "key i ctrl", "s", {}, { "settings" } },
    { "winLLocks", 2, textEdit, "key l ctrl, repeat l ctrl", "ss", {}, { "lock" } },
    { "winPeriodCharacterViewerOnce", 2, textEdit, "key . ctrl, repeat . ctrl", "ss", { "ctrl+cmd+space" }, {} },
    { "winArrowsSnap", 2, textEdit, "key left ctrl, key right ctrl, key up ctrl, repeat up ctrl", "ssss", {},
      { "snap(0,1)", "snap(1,1)", "snap(2,0)" } },
    { "winDownMinimises", 2, textEdit, "key down ctrl", "s", {}, { "minimize" } },
    { "winShiftSCaptures", 2, textEdit, "key s ctrl+shift, repeat s ctrl+shift", "ss", {}, { "capture" } },
    { "ctrlShiftVPastesPlain", 2, textEdit, "key v cmd+shift, repeat v cmd+shift", "ss", {}, { "plainPaste" } },
    { "ctrlShiftVNoFrontApp", 2, "", "key v cmd+shift", "s", {}, { "plainPaste" } },
    { "ctrlShiftVInChromeIsChromes", 2, chrome, "key v cmd+shift", "p", {}, {} },
    { "ctrlShiftVInSafariPastesPlain", 2, safari, "key v cmd+shift", "s", {}, { "plainPaste" } },
    { "ctrlShiftEscapeTaskManager", 2, textEdit, "key esc cmd+shift", "s", {}, { "taskManager" } },
    { "altLeftInBrowserGoesBack", 2, safari, "key left opt, repeat right opt", "ss", { "cmd+[", "cmd+]" }, {} },
    { "altLeftInFinderList", 2, finder, "key left opt", "s", { "cmd+[" }, {} },
    { "altLeftInTextEditIsNot", 2, textEdit, "key left opt", "p", {}, {} },
    { "altF4ClosesOnce", 2, textEdit, "key f4 opt, repeat f4 opt, key f4 opt+shift", "sss", { "cmd+w", "cmd+w" }, {} },
    { "ctrlAltF4IsNot", 2, textEdit, "key f4 opt+ctrl", "p", {}, {} },
    { "macLayoutHasNoWinShortcuts", 0, textEdit,
      "key e ctrl+opt, key l ctrl+opt, key v cmd+shift, key esc cmd+shift, key f4 opt", "ppppp", {}, {} },
    { "winShortcutsOff", 2, textEdit, "key e ctrl, key left ctrl, key f4 opt, key v cmd+shift", "pppp", {}, {},
      "-winShortcuts" },
    { "winWithCommandIsNot", 2, textEdit, "key e ctrl+cmd", "p", {}, {} },
};
// Ctrl+Shift+V is swallowed for plain pasting except where the front application has its own use
// for it, as Chrome does. Alt+F4 accepts an added Shift but not an added Control: press, repeat
// and press with Shift give "sss" and two "cmd+w".
INSTANTIATE_TEST_SUITE_P(WinShortcuts, ShortcutRows, testing::ValuesIn(winRows), rowName);

// Print Screen arrives as F13 and, unlike Win+Shift+S, captures again on each repeat. Both keys
// work in either layout but still hang on `winShortcuts`, as the last row shows.
const Row functionRows[] = {
    { "printScreenCapturesEveryRepeat", anyLayout, textEdit, "key f13, repeat f13, key f13 shift", "sss", {},
      { "capture", "capture", "capture" } },
    { "f5Reloads", anyLayout, safari, "key f5, repeat f5", "ss", { "cmd+r", "cmd+r" }, {} },
    { "shiftF5IsNot", anyLayout, safari, "key f5 shift", "p", {}, {} },
    { "withControlIsNot", anyLayout, safari, "key f13 ctrl, key f5 cmd", "pp", {}, {} },
    { "functionKeysOff", anyLayout, safari, "key f13, key f5", "pp", {}, {}, "-winShortcuts" },
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, ShortcutRows, testing::ValuesIn(functionRows), rowName);
// clang-format on

// The file list test asks for the focus for 0.2 s at most, however long the file manager hangs, and
// what it could not read counts as the file list having the focus.
TEST_F(ShortcutScript, AHungFileManagerCostsAtMostTheBound)
{
    const qint32 pid = sim.world().addApp({ .name = QStringLiteral("Finder"), .bundleIdentifier = finder });
    const quint32 wid = sim.world().addWindow(pid, {});
    sim.world().setSystemAttribute(
        QStringLiteral("AXFocusedUIElement"), AxValue::element(sim.world().windowElement(wid)));
    // The focus has to be set before the hang, so that there is an answer which the file manager
    // then fails to give.
    sim.accessibility().setHung(pid, true);
    front = finder;
    // Simulated time: the wait shows on the scheduler's clock and the test itself does not sleep.
    const double before = sim.scheduler().now();
    EXPECT_EQ(run(QStringLiteral("key f3")).toStdString(), "s");
    // The tiny margin absorbs floating-point rounding in the subtraction, so a wait of exactly the
    // bound still passes.
    EXPECT_LE(sim.scheduler().now() - before, ShortcutPack::fileListBound + 1e-9);
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+f") });
}

// What decides is the window that holds the focused element, not the element alone. The same key
// is sent twice and only the subrole changes in between: AXDialog lets Return pass to the dialog's
// default button, AXStandardWindow turns it into cmd+o.
TEST_F(ShortcutScript, AFileManagerDialogIsNotTheFileList)
{
    const qint32 pid = sim.world().addApp({ .name = QStringLiteral("Finder"), .bundleIdentifier = finder });
    const quint32 list = sim.world().addWindow(pid, {});
    const quint32 dialog = sim.world().addWindow(pid, {});
    sim.world().setAttribute(dialog, QStringLiteral("AXSubrole"), AxValue::text(QStringLiteral("AXDialog")));
    // Makes the dialog the containing window of the focused element, so the handler has to follow
    // AXWindow to find the subrole.
    sim.world().setAttribute(
        list, QStringLiteral("AXWindow"), AxValue::element(sim.world().windowElement(dialog)));
    sim.world().setSystemAttribute(
        QStringLiteral("AXFocusedUIElement"), AxValue::element(sim.world().windowElement(list)));
    front = finder;
    EXPECT_EQ(run(QStringLiteral("key return")).toStdString(), "p");
    sim.world().setAttribute(
        dialog, QStringLiteral("AXSubrole"), AxValue::text(QStringLiteral("AXStandardWindow")));
    EXPECT_EQ(run(QStringLiteral("key return")).toStdString(), "s");
    // Records are not cleared between the two runs, so a single entry also proves that the first
    // Return posted nothing.
    EXPECT_EQ(posted(), QStringList { QStringLiteral("cmd+o") });
}

// Where applications already have the Windows habits (X11), the rows that only teach a Mac pass the
// key on, and the shell's own rows act through their targets.
struct HabitRow {
    const char* name;
    const char* input;
    const char* outcomes;
    // There is no field for posted chords, because the test demands of each row that none are
    // posted.
    QStringList actions;
    friend void PrintTo(const HabitRow& r, std::ostream* os) { *os << r.name; }
};

class WindowsHabits : public ShortcutScript, public testing::WithParamInterface<HabitRow> { };

TEST_P(WindowsHabits, OnlyTheShellsRowsAct)
{
    const HabitRow& r = GetParam();
    sim.eventTap().setWindowsHabits(true);
    Settings::setKeyLayout(2);
    // Turned on for all rows, so that F5 and Ctrl+L have a meaning for the shell and shellRowsAct
    // can expect them to be swallowed.
    Settings::setAddressBar(true);
    front = finder;
    EXPECT_EQ(run(QString::fromLatin1(r.input)).toStdString(), r.outcomes);
    EXPECT_EQ(posted(), QStringList());
    EXPECT_EQ(actions, r.actions);
}

// clang-format off
const HabitRow habitRows[] = {
    { "finderKeysPass", "key return, key f2, key fdel, key delete, key return opt, key f3", "pppppp", {} },
    { "typingKeysPass", "key home, key left cmd, key y cmd", "ppp", {} },
    { "altLeftPasses", "key left opt", "p", {} },
    { "winArrowsAreTheSnappingEngines", "key left ctrl, key down ctrl", "pp", {} },
    { "altF4ClosesThroughTheWindowManager", "key f4 opt, repeat f4 opt", "ss", { "close" } },
    { "shellRowsAct", "key r ctrl, key e ctrl, key f5, key l cmd, key v cmd+shift", "sssss",
      { "run", "home", "refresh", "addressFocus", "plainPaste" } },
    { "f5OutsideTheFileListPasses", "key f5 shift", "p", {} },
};
// Alt+F4 shows the difference from the Mac path: no cmd+w is posted, the `closeActiveWindow`
// target is called instead, and once even though the key repeats. The Win+arrow chords pass here,
// while the same keys snap and minimise in winRows.
INSTANTIATE_TEST_SUITE_P(Rows, WindowsHabits, testing::ValuesIn(habitRows), rowName);
// clang-format on

TEST_F(ShortcutScript, WithoutAnEmojiPickerWinPeriodIsLeftToTheApplication)
{
    sim.eventTap().setWindowsHabits(true);
    Settings::setKeyLayout(2);
    // An empty target means that there is nothing to act, so the key has to pass; swallowing it
    // would take Win+Period from the application for no effect.
    ShortcutPack::targets().emojiPicker = nullptr;
    EXPECT_EQ(run(QStringLiteral("key . ctrl")).toStdString(), "p");
    const QList<ShortcutPack::Chord> chords = ShortcutPack::chords(true);
    EXPECT_FALSE(chords.contains(ShortcutPack::Chord { Key::period, KeyFlag::control }));
    // The counterpart to the line above: without it an empty list would satisfy the test.
    EXPECT_TRUE(chords.contains(ShortcutPack::Chord { Key::r, KeyFlag::control }));
}

// The chords taken where the tap cannot swallow what it sees follow the settings and the layout.
TEST_F(ShortcutScript, ChordsFollowSettingsAndLayout)
{
    using C = ShortcutPack::Chord;
    sim.eventTap().setWindowsHabits(true);
    const quint64 ctrl = KeyFlag::control, opt = KeyFlag::option, cmd = KeyFlag::command;
    // The argument chooses the layout: false gives the Mac chords, with Win+R as ctrl+opt, and
    // true the Windows ones, with Win+R as ctrl.
    QList<C> mac = ShortcutPack::chords(false);
    EXPECT_TRUE(mac.contains(C { Key::r, ctrl | opt }));
    EXPECT_FALSE(mac.contains(C { Key::e, ctrl }));
    EXPECT_FALSE(mac.contains(C { Key::f5, 0 })); // the address bar is off
    QList<C> win = ShortcutPack::chords(true);
    EXPECT_TRUE(win.contains(C { Key::e, ctrl }));
    EXPECT_TRUE(win.contains(C { Key::f4, opt }));
    // Control+Shift+V on the keys: not the shell's while a terminal that pastes with it is in front.
    EXPECT_TRUE(
        win.contains(C { Key::v, cmd | KeyFlag::shift, ShortcutPack::Claim::unlessFrontPastesWithIt }));
    EXPECT_FALSE(win.contains(C { Key::left, ctrl })); // the snapping engine's
    EXPECT_FALSE(win.contains(C { 20, ctrl })); // numbers are off
    // The list is a snapshot, so it has to be fetched again after the switches change. The chord
    // that was missing above must now be there.
    Settings::setWinNumbers(true);
    Settings::setAddressBar(true);
    win = ShortcutPack::chords(true);
    EXPECT_TRUE(win.contains(C { 20, ctrl }));
    // The address bar's keys are the shell's only while the file manager is in front.
    constexpr auto fileManager = ShortcutPack::Claim::whileFileManagerInFront;
    EXPECT_TRUE(win.contains(C { Key::l, cmd, fileManager }));
    EXPECT_TRUE(win.contains(C { Key::d, opt, fileManager }));
    EXPECT_TRUE(win.contains(C { Key::f5, 0, fileManager }));
    // Win+R hangs on `runDialog` and Win+E on `winShortcuts`, so both are turned off before the
    // two chords are expected to be gone.
    Settings::setWinShortcuts(false);
    Settings::setRunDialog(false);
    win = ShortcutPack::chords(true);
    EXPECT_FALSE(win.contains(C { Key::e, ctrl }));
    EXPECT_FALSE(win.contains(C { Key::r, ctrl }));
}

} // namespace

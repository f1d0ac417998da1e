/*
 * Checks the text that shellSwitcherReport() builds from the simulated desktop. The tests set up
 * settings, apps and windows through the fixture first, since the report takes no arguments and
 * shows the state it finds. One compares the whole text for a small known world; the other takes
 * accessibility away and checks that the sections remain.
 */
#include "switch_fixture.h"

#include "main/app/switcher_deps.h"

using Report = SwitchTest;

TEST_F(Report, DescribesTheWorldItIsGiven)
{
    sim.desktops().setDesktopCount(2);
    set(QStringLiteral("swDesktops"), 0);
    set(QStringLiteral("swKey2"), 3);
    set(QStringLiteral("swKeyCode2"), 96);
    set(QStringLiteral("swKeyName2"), QStringLiteral("F5 %4"));
    sim.catalogue().add({ QStringLiteral("/usr/share/applications/realvnc-vncviewer.desktop"),
        QStringLiteral("VNC Viewer"), QStringLiteral("realvnc-vncviewer") });
    const qint32 a = app(QStringLiteral("Alpha"));
    window(a, QStringLiteral("Inbox"));
    window(a, QStringLiteral("Draft"));
    const qint32 b = app(QStringLiteral("Beta"));
    const quint32 notes = window(b, QStringLiteral("Notes"));
    // With Notes off the desktop in view the three shortcuts differ: 3 windows in all, 2 of Alpha
    // in front, 2 on this desktop.
    sim.world().setWindowDesktop(notes, 2);
    app(QStringLiteral("Gamma"));
    sim.world().setFrontmost(a);
    sim.scheduler().runPending();
    // The numbered rows include Notes, so they are not the two windows shortcut 3 counts just
    // above them.
    const QString expected = QStringLiteral(
        "Malvory switcher report\n"
        "system calls: connection: yes, window desktops: yes, desktop list: yes, window lookup: yes, bring "
        "forward: yes\n"
        "desktops: 2, in view: [1]\n"
        "settings: desktops 0 screens 0 minimized 1 hidden 0 fullScreen 0 order 0 style 0 size 3 theme 0 "
        "label 0 "
        "stay false pause true peek false hover false leftOut []\n"
        "shortcut 1: on, Alt + Tab (key code 48), shows all windows\n"
        "shortcut 2: on, Alt + ` (above Tab) (key code 50), shows windows of the app in front\n"
        "shortcut 3: off, Alt + F5 %4 (key code 96), shows windows on this desktop\n"
        "apps that keep Alt+Tab: 19 listed, on this computer: [\"realvnc-vncviewer\"]\n"
        "other desktops: 1 windows, found in 0.00 s\n"
        "  desktop 2  Beta  |  Notes\n"
        "shortcut 1 list: 3 windows\n"
        "shortcut 2 list: 2 windows\n"
        "shortcut 3 list: 2 windows\n"
        "  1. [2] Draft  (Alpha)\n"
        "  2. [1] Inbox  (Alpha)\n"
        "  3. [3] Notes  (Desktop 2)  (Beta)\n"
        "apps with no open window (setting 0): [\"Gamma\"]\n"
        "search check: 0 windows missed by their own app name, 0 matched nonsense\n"
        "style 0: preset -1 fits 54 preset 0 fits 35 preset 1 fits 20 preset 2 fits 12\n"
        "style 1: preset -1 fits 96 preset 0 fits 84 preset 1 fits 66 preset 2 fits 45\n"
        "style 2: preset -1 fits 112 preset 0 fits 75 preset 1 fits 44 preset 2 fits 38\n");
    const QString report = shellSwitcherReport();
    EXPECT_EQ(report.split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
}

TEST_F(Report, WithoutAccessibilityEveryLineIsStillThere)
{
    const qint32 a = app(QStringLiteral("Alpha"));
    window(a, QStringLiteral("Inbox"));
    // The window stays open, so the 0 below comes from the lost access, not from an empty desktop.
    sim.accessibility().setTrusted(false);
    const QStringList lines = shellSwitcherReport().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The 21 lines of the test above, less its four window rows (one under other desktops, three
    // numbered).
    EXPECT_EQ(lines.size(), 17);
    EXPECT_TRUE(lines.contains(QStringLiteral("shortcut 1 list: 0 windows")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("search check: 0 windows missed by their own app name, 0 matched nonsense")));
}

#pragma once

#include "tools/x11/x11_rig.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Clipboard;
struct ClipboardRead;
class QWidget;
class X11Backend;

// The test desktop of this program: started before main(), so that the shared test main makes
// its application on it (the xcb platform), unless the program only lists its tests. Every test
// of this folder that needs X skips, saying why, when the desktop could not start.
X11Rig::Desktop& rig();
// While it lives, rig() and the helpers below speak to another test desktop (one of another size).
class OnOtherDesktop {
public:
    explicit OnOtherDesktop(X11Rig::Desktop& desktop);
    ~OnOtherDesktop();
    OnOtherDesktop(const OnOtherDesktop&) = delete;
    OnOtherDesktop& operator=(const OnOtherDesktop&) = delete;

private:
    X11Rig::Desktop* m_before;
};
const std::string& rigProblem();

#define SKIP_WITHOUT_RIG()                                                                                   \
    if (!rig().running()) {                                                                                  \
        GTEST_SKIP() << "no X11 test desktop: " << rigProblem();                                             \
    }

// For the tests of the program's own windows: they are X windows only when the test program's
// application is on xcb (it is whenever the test desktop came up).
#define SKIP_UNLESS_XCB()                                                                                    \
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {                                           \
        GTEST_SKIP() << "the test program's own windows are X windows only on xcb";                          \
    }

// The screen (of that size) split into two monitors side by side, the left one primary unless told
// otherwise; and back to one.
void twoMonitors(bool rightIsPrimary = false, QSize screen = QSize(1920, 1080));
void oneMonitor();
// The screen at another size, as a laptop's would be (a RandR mode of its own on Xvfb's one
// output); rigScreen() gives the rig's size back. After each test the rig's size is back anyway.
void smallScreen(int width, int height);
void rigScreen();

// Handles Qt events and checks cond until it holds, at most timeoutMs. Whether it held.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 20000);
// Handles Qt events for a while (for a "nothing happens" check).
void settle(int ms);

// What a peer sees: the X tools' answers.
QString xprop(quint32 window, const QString& property); // the value after " = " or ": ", or ""
QList<quint32> clientList(); // _NET_CLIENT_LIST
quint32 activeWindow(); // _NET_ACTIVE_WINDOW
// Puts the window in front as a user's click would, and whether it got there. Where a test needs a
// new window in front, it says so: openbox may decline to focus a window that comes right after
// another (its rule against stolen focus), more often on a loaded machine.
bool bringToFront(quint32 window);
bool isMinimised(quint32 window); // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
// The frame as the window manager draws it: xwininfo's client rectangle grown by _NET_FRAME_EXTENTS.
QRect frameOf(quint32 window);
QRect clientOf(quint32 window);

// Starts an xterm (or other client) and waits for its managed window; 0 when none came.
quint32 startWindow(const std::vector<std::string>& argv, pid_t* pid = nullptr, int timeoutMs = 15000);
// The managed windows whose _NET_WM_PID is pid.
QList<quint32> windowsOfPid(pid_t pid);
// The windows of a process that are shown, override-redirect ones (menus, panels) among them.
QList<quint32> shownWindowsOf(pid_t pid);
// The bar of a shell program started on the test desktop: its dock window, once shown; 0 when none
// came within the time.
quint32 waitForDockOf(pid_t shell, int timeoutMs = 30000);
void xdotool(const QStringList& args);
// Moves the pointer onto the widget (its centre unless told a point of its own), once X shows the
// widget's window viewable where Qt placed it: a window the window manager has yet to map or move
// takes no pointer on a loaded machine. Then one pixel on, so the widget sees it enter and move.
// Whether X had the window in place within the wait.
bool pointAt(const QWidget* widget, std::optional<QPoint> local = std::nullopt);

// A backend on the test desktop.
std::unique_ptr<X11Backend> openBackend();

// Starts argv, a program that copies to the clipboard, and waits until it holds it; its pid joins
// `owners`, which the test ends.
void copiedBy(Clipboard& clipboard, std::vector<pid_t>& owners, const std::vector<std::string>& argv);

// The clipboard as the shell reads it (its types, and the data of each wanted type), handling
// events until the read ends; nothing when it did not end within the wait.
std::optional<ClipboardRead> readClipboard(
    Clipboard& clipboard, const QList<QPair<QString, qint64>>& wanted = {}, int timeoutMs = 20000);

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

struct Platform;
class Accessibility;
class AppCatalogue;
class Compositing;
class EventTap;
class HotKeys;
class ModifierMapping;
class Screens;
class ShellWindows;
class Workspace;
class X11Desktop;
class X11Display;
class X11EventTap;
class X11ModifierMapping;
class XdgCatalogue;
class Scheduler;
class Desktops;
class WindowCapture;

// The window-facing ports on an X11 desktop, over one connection: Accessibility, Workspace,
// Screens, HotKeys, the application catalogue and ShellWindows. Made on the main thread, which
// then reads the connection's events.
struct FileManagerWindow;

class X11Backend {
public:
    // How the backend is used: by the shell, or to look only (a report run beside a shell), which
    // leaves the keymap a killed run of the shell kept aside to the shell.
    enum class Use { Shell, LookOnly };
    // Nothing when the display cannot be reached; *why says so. An empty name means $DISPLAY.
    static std::unique_ptr<X11Backend> open(
        const QByteArray& displayName = {}, QString* why = nullptr, Use use = Use::Shell);
    ~X11Backend();

    // Puts this backend's ports into the platform; the others stay as they are.
    void install(Platform& platform);

    Accessibility& accessibility();
    Workspace& workspace();
    Screens& screens();
    HotKeys& hotKeys();
    AppCatalogue& appCatalogue();
    // From now on the catalogue is read in the background and follows installs (the running shell;
    // a report reads it when it asks).
    void followCatalogue(Scheduler& scheduler);
    ShellWindows& shellWindows();
    Desktops& desktops();
    WindowCapture& windowCapture();
    // Null when the server lacks XInput 2.2 or XTEST.
    EventTap* eventTap();
    ModifierMapping& modifierMapping();
    // Whether a compositor draws this screen, followed as compositors start and stop.
    Compositing& compositing();

    // The windows of the application whose WM_CLASS class is wmClass (the file manager): its main
    // window in Accessibility coordinates with its title-bar height; its id as the Workspace port
    // names it (fallback when it is not running); bringing its main window forward.
    std::optional<FileManagerWindow> mainWindowOf(const QString& wmClass);
    QString applicationIdOf(const QString& wmClass, const QString& fallback);
    bool activateApplication(const QString& wmClass);
    // A key with modifiers (macOS codes and flags), or, when text is set, that text typed; then a
    // pause for the window to act on it before the next.
    struct Keystroke {
        quint16 keyCode = 0;
        quint64 modifiers = 0;
        QString text;
        int pauseAfterMs = 0;
    };
    // Types into the main window of the application of class wmClass as its user would, when that
    // window's title ends in titleSuffix (a dialog of the application is left alone): the window is
    // brought forward and, once it holds the keyboard focus, the keys are posted. Main thread; done
    // runs later on it, false when there is no such window, it did not take the focus within a
    // second, or a text could not be typed (then Escape is posted after what was).
    void typeIntoMainWindow(const QString& wmClass, const QString& titleSuffix, QList<Keystroke> keys,
        std::function<void(bool)> done);
    X11Desktop& desktop() { return *m_desktop; }

    // The X requests sent so far (the heartbeat's cost is measured by it).
    quint64 requestsSent() const;
    // Seconds since the last key or pointer input the server saw (its screen saver extension's
    // count); nothing when the server cannot tell.
    std::optional<double> idleSeconds();
    // The icon theme the X settings daemon of this screen announces (Net/IconThemeName), read from
    // its window's property; nothing when no daemon runs or it names none. Never converts the
    // selection: nothing waits on the daemon.
    std::optional<QString> xsettingsIconTheme();

private:
    X11Backend();
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<XdgCatalogue> m_catalogue;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<Accessibility> m_accessibility;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Screens> m_screens;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::unique_ptr<ShellWindows> m_shellWindows;
    std::unique_ptr<Desktops> m_desktops;
    std::unique_ptr<WindowCapture> m_capture;
    std::unique_ptr<X11EventTap> m_eventTap;
    std::unique_ptr<X11ModifierMapping> m_modifierMapping;
    std::unique_ptr<Compositing> m_compositing;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/*
 * Builds the shared instances from a platform's ports and registers them with SharedInstance. A
 * Maker specialization per type holds its name, its make function and its fits test, while the
 * Order lists fix the sequence; the generic code walks a list and looks up the Maker of each type.
 * The constructor makes a whole list at once and keeps an undo step per instance for the
 * destructor, whereas makeOnDemand() only hands over the make functions. A new type needs both a
 * Maker and a place in the lists.
 */
#include "main/app/shell_instances.h"

#include "main/bar/bar_manager.h"
#include "main/bar/clipboard/clip_history.h"
#include "main/bar/screenshots/screenshot_copier.h"
#include "main/bar/tray/weather.h"
#include "main/core/shared_instance.h"
#include "main/core/window_actions.h"
#include "main/filemanager/address_bar.h"
#include "main/filemanager/address_panel.h"
#include "main/filemanager/file_manager_setup.h"
#include "main/input/wheel_zoom.h"
#include "main/snap/desktop_toggle.h"
#include "main/snap/one_desktop.h"
#include "main/snap/snapper.h"
#include "main/start/power_menu.h"
#include "main/start/run_dialog.h"
#include "main/start/task_manager.h"
#include "main/switch/switcher.h"
#include "platform/port/platform.h"

#include <memory>

namespace {

// How each instance is made from a platform's ports. previous: the one of an earlier platform in
// tests (null in the program), left behind as it is unless said otherwise. fits: whether an
// instance still acts through the platform's ports (tests may swap a port on the same platform).
template <typename T> struct Maker;

// The starred ports, accessibility and scheduler, must be present before this runs; the other
// three are handed on as pointers, null included.
template <> struct Maker<WindowActions> {
    static constexpr const char* name = "WindowActions";
    static WindowActions* make(Platform& p, WindowActions*)
    {
        return new WindowActions(*p.accessibility, p.workspace, *p.scheduler, p.syntheticKeys, p.desktops);
    }
    // Asks about the same five ports that make() passes on, so a port added there belongs here
    // too.
    static bool fits(const WindowActions& a, const Platform& p)
    {
        return a.uses(p.accessibility, p.workspace, p.scheduler, p.syntheticKeys, p.desktops);
    }
};

template <> struct Maker<Snapper> {
    static constexpr const char* name = "Snapper";
    static Snapper* make(Platform& p, Snapper*) { return new Snapper(SnapPorts::of(p)); }
    // A null fits means no test: makeOnDemand() passes a null Fits on for this type.
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<DesktopToggle> {
    static constexpr const char* name = "DesktopToggle";
    static DesktopToggle* make(Platform& p, DesktopToggle*)
    {
        return new DesktopToggle(*p.workspace, *p.accessibility);
    }
    static bool fits(const DesktopToggle& t, const Platform& p)
    {
        return t.uses(p.workspace, p.accessibility);
    }
};

template <> struct Maker<FullScreenSweep> {
    static constexpr const char* name = "FullScreenSweep";
    static FullScreenSweep* make(Platform& p, FullScreenSweep*)
    {
        return new FullScreenSweep(*p.workspace, *p.accessibility, *p.screens, *p.scheduler);
    }
    static bool fits(const FullScreenSweep& s, const Platform& p)
    {
        return s.uses(p.workspace, p.accessibility, p.screens, p.scheduler);
    }
};

template <> struct Maker<BarManager> {
    static constexpr const char* name = "BarManager";
    static BarManager* make(Platform& p, BarManager*) { return new BarManager(p); }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<Switcher> {
    static constexpr const char* name = "Switcher";
    static Switcher* make(Platform&, Switcher* previous)
    {
        // A switcher left behind must not act on a desktop that is gone.
        if (previous) {
            previous->detach();
        }
        return new Switcher(SwitcherDeps::fromPlatform());
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<WheelZoom> {
    static constexpr const char* name = "WheelZoom";
    static WheelZoom* make(Platform& p, WheelZoom*) { return new WheelZoom(p.eventTap, *p.scheduler); }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<ClipHistory> {
    static constexpr const char* name = "ClipHistory";
    static ClipHistory* make(Platform& p, ClipHistory*)
    {
        // Without a clipboard there is no history: null is registered instead, and deleting it at
        // teardown does nothing.
        return p.clipboard ? new ClipHistory(*p.clipboard, *p.scheduler, p.screens) : nullptr;
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<ScreenshotCopier> {
    static constexpr const char* name = "ScreenshotCopier";
    static ScreenshotCopier* make(Platform& p, ScreenshotCopier*)
    {
        // Both ports are dereferenced, so if either is missing the result is null instead of an
        // instance.
        return p.screenshotFolder && p.clipboard
            ? new ScreenshotCopier(*p.screenshotFolder, *p.clipboard, *p.scheduler)
            : nullptr;
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<Weather> {
    static constexpr const char* name = "Weather";
    static Weather* make(Platform& p, Weather*) { return new Weather(*p.scheduler, p.http, p.location); }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<FileManagerSetup> {
    static constexpr const char* name = "FileManagerSetup";
    static FileManagerSetup* make(Platform& p, FileManagerSetup*)
    {
        return new FileManagerSetup(p.fileManager, *p.defaults);
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<AddressBar> {
    static constexpr const char* name = "AddressBar";
    static AddressBar* make(Platform& p, AddressBar*)
    {
        // The bar receives a function that makes its panel, so this maker builds no AddressPanel
        // itself.
        return new AddressBar(
            AddressBar::Ports::of(p), [](AddressBar& b) { return std::make_unique<AddressPanel>(b); });
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<PowerMenu> {
    static constexpr const char* name = "PowerMenu";
    // A previous menu can only come from the on-demand path, as ShellInstances::make() passes
    // null.
    static PowerMenu* make(Platform& p, PowerMenu* previous)
    {
        auto* made = new PowerMenu(p.sessionPower, p.utilityApps, p.appCatalogue);
        // The tools were handed over once; they stay with the newest.
        if (previous) {
            made->tools = previous->tools;
        }
        return made;
    }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<RunDialog> {
    static constexpr const char* name = "RunDialog";
    static RunDialog* make(Platform& p, RunDialog*) { return new RunDialog(RunDialog::Ports::of(p), {}); }
    static constexpr std::nullptr_t fits = nullptr;
};

template <> struct Maker<TaskManager> {
    static constexpr const char* name = "TaskManager";
    static TaskManager* make(Platform& p, TaskManager*) { return new TaskManager(TaskManager::Ports::of(p)); }
    static constexpr std::nullptr_t fits = nullptr;
};

// The comma fold calls the visitor once per type, strictly left to right, which turns the order of
// a list into the order of construction. The type is named explicitly because the visitor takes no
// argument to deduce it from.
template <typename... T> struct Order {
    template <typename Visit> static void each(Visit&& visit) { (visit.template operator()<T>(), ...); }
};

// Made in this order, torn down in the reverse one. A tool's are the first ones, which make no
// window.
using ToolInstances = Order<WindowActions, Snapper, DesktopToggle, FullScreenSweep, BarManager>;
using Instances = Order<WindowActions, Snapper, DesktopToggle, FullScreenSweep, BarManager, Switcher,
    WheelZoom, ClipHistory, ScreenshotCopier, Weather, FileManagerSetup, AddressBar, PowerMenu, RunDialog,
    TaskManager>;

template <typename Visit> void each(PlatformUse use, Visit&& visit)
{
    if (use == PlatformUse::Tool) {
        ToolInstances::each(visit);
    } else {
        Instances::each(visit);
    }
}

} // namespace

template <typename T> void ShellInstances::make(Platform& platform)
{
    T* made = Maker<T>::make(platform, nullptr);
    // Registered before the next type is made, so that a later constructor can already find this
    // one.
    SharedInstance<T>::set(made, &platform);
    // Prepending lets the destructor walk the list forwards and still undo the work backwards: in
    // a tool run BarManager goes first and WindowActions last.
    m_undo.prepend([made] {
        // The registration is cleared before the delete, so it does not point at an object whose
        // destructor is running.
        SharedInstance<T>::set(nullptr, nullptr);
        delete made;
    });
}

ShellInstances::ShellInstances(Platform& platform, PlatformUse use)
{
    each(use, [&]<typename T>() { make<T>(platform); });
}

ShellInstances::~ShellInstances()
{
    for (const std::function<void()>& undo : std::as_const(m_undo)) {
        undo();
    }
}

// The names come from the same walk as the construction: Tool gives five, WindowActions to
// BarManager, and Shell all fifteen. Both lists are static, so the returned reference stays valid.
const QStringList& ShellInstances::order(PlatformUse use)
{
    auto names = [](PlatformUse use) {
        QStringList out;
        each(use, [&]<typename T>() { out << QString::fromLatin1(Maker<T>::name); });
        return out;
    };
    static const QStringList shell = names(PlatformUse::Shell);
    static const QStringList tool = names(PlatformUse::Tool);
    return use == PlatformUse::Tool ? tool : shell;
}

// Covers the full list, with no tool variant. No undo step is recorded here, so the destructor has
// no part in instances made this way.
void ShellInstances::makeOnDemand()
{
    Instances::each([]<typename T>() {
        typename SharedInstance<T>::Fits fits = nullptr;
        // fits is either a function or a constexpr null. The null's type is const, hence
        // remove_cv_t before the comparison; if constexpr then drops the branch, since the address
        // of a null constant would not convert to a function pointer.
        if constexpr (!std::is_same_v<std::remove_cv_t<decltype(Maker<T>::fits)>, std::nullptr_t>) {
            fits = &Maker<T>::fits;
        }
        SharedInstance<T>::makeOnDemand(&Maker<T>::make, fits);
    });
}

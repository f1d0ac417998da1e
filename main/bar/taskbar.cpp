#include "main/bar/taskbar.h"

#include "main/bar/bar_manager.h"

BarPanel::BarPanel() : m_content(nullptr) { }
Rect BarPanel::frame() const { return {}; }
void BarPanel::setFrame(const Rect&) { }

Taskbar::Taskbar(const ScreenInfo& screen, BarManager* manager)
    : m_manager(manager ? manager : &BarManager::shared())
    , m_displayID(screen.displayNumber)
{
}

Taskbar::~Taskbar() = default;

Rect Taskbar::barRect(const ScreenInfo& screen) { return screen.frame; }
QImage Taskbar::malvorLogo(double) { return {}; }
ScreenInfo Taskbar::screen() const { return {}; }
Rect Taskbar::axScreenRect() const { return {}; }
QList<QWidget*> Taskbar::arrangedTasks() const { return {}; }
QList<QWidget*> Taskbar::arrangedPins() const { return {}; }
PreviewController* Taskbar::previews() { return m_previews; }
void Taskbar::pinInPlace() { }
void Taskbar::teardown() { }
void Taskbar::loadApps() { }
void Taskbar::toggle(const WinItemRef&) { }
void Taskbar::raise(const WinItemRef&) { }
void Taskbar::refreshSoon() { m_manager->refreshSoon(); }
QList<WinItemRef> Taskbar::listWindows() { return m_manager->listWindows(true); }
void Taskbar::render(const QList<WinItemRef>&) { }
void Taskbar::reloadOwnPins() { }
void Taskbar::reloadPins() { }
void Taskbar::autoHideTick() { }
void Taskbar::keepWindowsAboveBar(const QList<WinItemRef>&) { }
void Taskbar::updateClock() { }
void Taskbar::showNoPermission() { }
void Taskbar::openStart() { }
void Taskbar::openTaskView() { }
void Taskbar::clockClicked() { }
void Taskbar::pinFolder() { }
void Taskbar::pinChosen(const QStringList&) { }
void Taskbar::build(const ScreenInfo&) { }
void Taskbar::onDrop(const QStringList&) { }
QWidget* Taskbar::viewFor(const RenderEntry&, QHash<QString, QPointer<QWidget>>&) { return nullptr; }

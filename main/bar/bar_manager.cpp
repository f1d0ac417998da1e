#include "main/bar/bar_manager.h"

#include "main/bar/taskbar.h"

BarManager& BarManager::shared()
{
    static BarManager* instance = new BarManager;
    return *instance;
}

BarManager::BarManager() = default;
BarManager::~BarManager() = default;

void BarManager::start() { }
void BarManager::stop() { }
void BarManager::tick(bool) { }
QList<WinItemRef> BarManager::listWindows(bool full) { return m_scan.list(full); }
void BarManager::refreshSoon() { }
void BarManager::redrawIcons() { }
void BarManager::scheduleRebuild() { }
void BarManager::rebuildBars() { }
void BarManager::clearFlash(const QString& key) { m_flashing.remove(key); }
bool BarManager::isFlashing(const QString& key) const { return m_flashing.contains(key); }

const QSet<QString>& BarManager::filmHide()
{
    static const QSet<QString> names;
    return names;
}

QSet<QString> BarManager::filmHideFrom(bool, const QString&) { return {}; }

QList<QList<WinItemRef>> windowsForBars(const QList<WinItemRef>& windows, const QList<Rect>& axScreens)
{
    QList<QList<WinItemRef>> out(axScreens.size());
    if (!out.isEmpty()) {
        out[0] = windows;
    }
    return out;
}

#pragma once

#include <functional>

class QAction;
class QObject;

// What the power menu opens that lives outside this folder or is built beside it; main/app fills
// them. An empty one leaves its item out of the menu (there is nothing behind it).
struct StartTools {
    std::function<void()> openRun; // the Run dialog, opened or closed: RunDialog::shared().toggle()
    std::function<void()> openTaskManager; // TaskManager::shared().show()
    std::function<bool()> awakeIsOn; // "always on": Awake::isOn()
    std::function<void()> toggleAwake; // Awake::toggle()
    // The offer of a new version, parented to the menu; null when there is none to offer.
    std::function<QAction*(QObject* parent)> updateItem;
};

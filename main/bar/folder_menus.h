#pragma once

#include <QString>

class QMenu;
class QWidget;

// The browsable menu of a pinned folder. Built with folder menus; until then the menu is empty.
class FolderMenus {
public:
    static FolderMenus& shared();
    // A new menu for the folder; the caller owns it.
    QMenu* menu(const QString& folder, QWidget* parent);
};

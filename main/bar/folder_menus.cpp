#include "main/bar/folder_menus.h"

#include <QMenu>

FolderMenus& FolderMenus::shared()
{
    static FolderMenus instance;
    return instance;
}

QMenu* FolderMenus::menu(const QString&, QWidget* parent)
{
    return new QMenu(parent);
}

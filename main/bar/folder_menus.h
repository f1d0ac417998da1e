#pragma once

#include <QList>
#include <QMenu>
#include <QString>

class QWidget;

// A menu listing a folder's contents; a submenu's folder is listed when it first opens.
class FolderMenu : public QMenu {
    Q_OBJECT
public:
    explicit FolderMenu(QWidget* parent = nullptr);
    QString folder;
};

// One visible item of a folder.
struct FolderEntry {
    QString path;
    QString name;
    bool isFolder = false;
};

// The menus of pinned folders: the folder's visible items, folders first, in the order a file
// manager shows names (digits by value, case ignored), at most maxEntries of them; choosing an
// item opens it with its default handler.
class FolderMenus {
public:
    static constexpr int maxEntries = 300;

    static FolderMenus& shared();
    // A new, filled menu for the folder; the caller owns it.
    FolderMenu* menu(const QString& folder, QWidget* parent);
    // Replaces the menu's entries with the folder's listing.
    void fill(QMenu* menu, const QString& folder);
    // The folder's visible items in menu order; empty when it cannot be listed.
    static QList<FolderEntry> list(const QString& folder);
    // Opens the file, folder or application with the default handler.
    static void openItem(const QString& path);
};

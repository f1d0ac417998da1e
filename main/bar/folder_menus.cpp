/*
 * Builds the menus of pinned folders, one level at a time. menu() creates a menu and fill() puts
 * in an entry that opens the folder itself, then what list() returns, sorted and cut at
 * maxEntries. Subfolders become empty menus that know their path and fill themselves on first
 * opening, so a deep tree costs nothing until it is browsed. Chosen entries end in openItem().
 */
#include "main/bar/folder_menus.h"

#include "main/core/localization.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <algorithm>

FolderMenu::FolderMenu(QWidget* parent)
    : QMenu(parent)
{
    // A long folder scrolls in one column: laid out in columns it runs off the screen's side, and its
    // last entries and "more" cannot be reached.
    setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
}

FolderMenus& FolderMenus::shared()
{
    static FolderMenus instance;
    return instance;
}

FolderMenu* FolderMenus::menu(const QString& folder, QWidget* parent)
{
    auto* menu = new FolderMenu(parent);
    menu->folder = folder;
    fill(menu, folder);
    return menu;
}

namespace {

// Names as a file manager orders them: runs of digits by their value, the rest by the locale's
// collation without regard to case. (QCollator's own numeric mode is missing without ICU.)
int naturalCompare(const QString& a, const QString& b, const QCollator& collator)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Each pass takes one run of digits or non-digits from both names, and the first unequal pair
    // decides. For "file10" and "file9" the runs "file" are equal, then 10 against 9 puts "file9"
    // first.
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit();
        const bool db = b[j].isDigit();
        qsizetype ei = i;
        qsizetype ej = j;
        while (ei < a.size() && a[ei].isDigit() == da) {
            ++ei;
        }
        while (ej < b.size() && b[ej].isDigit() == db) {
            ++ej;
        }
        const QStringView ra = QStringView(a).mid(i, ei - i);
        const QStringView rb = QStringView(b).mid(j, ej - j);
        int c = 0;
        if (da && db) {
            QStringView na = ra;
            QStringView nb = rb;
            // Leading zeros do not count, but one digit stays, so "000" becomes "0". After that
            // the longer run is the larger number, which works for runs too long for an integer.
            while (na.size() > 1 && na.front() == u'0') {
                na = na.mid(1);
            }
            while (nb.size() > 1 && nb.front() == u'0') {
                nb = nb.mid(1);
            }
            c = na.size() != nb.size() ? (na.size() < nb.size() ? -1 : 1) : na.compare(nb);
        } else {
            c = collator.compare(ra, rb);
        }
        if (c != 0) {
            return c;
        }
        i = ei;
        j = ej;
    }
    // All shared runs were equal, so the name with text left over sorts last: "a" before "a1".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

} // namespace

QList<FolderEntry> FolderMenus::list(const QString& folder)
{
    QList<FolderEntry> entries;
    // QDir::System keeps entries such as dangling links and sockets, which Qt leaves out by
    // default on Unix.
    const QFileInfoList infos
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : infos) {
        if (info.isHidden()) {
            continue;
        }
        entries.append({ info.absoluteFilePath(), info.fileName(), info.isDir() });
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as "a7" and "a007", keep the order in which the directory
    // gave them.
    std::stable_sort(entries.begin(), entries.end(), [&collator](const FolderEntry& a, const FolderEntry& b) {
        if (a.isFolder != b.isFolder) {
            return a.isFolder;
        }
        return naturalCompare(a.name, b.name, collator) < 0;
    });
    return entries;
}

void FolderMenus::fill(QMenu* menu, const QString& folder)
{
    menu->clear();
    // cleanPath drops a trailing slash, which would otherwise make the file name empty.
    const QString folderName = QFileInfo(QDir::cleanPath(folder)).fileName();
    // A strings-table key, in the design's words; Linux.strings gives this desktop's.
    QAction* openFolder = menu->addAction(LF("Open “%@” in Finder", folderName));
    // The path is captured by value because the action outlives this call's reference.
    QObject::connect(openFolder, &QAction::triggered, menu, [folder] { openItem(folder); });
    menu->addSeparator();

    const QList<FolderEntry> entries = list(folder);
    static QFileIconProvider icons;
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), maxEntries); ++i) {
        const FolderEntry& entry = entries[i];
        const QIcon icon = icons.icon(QFileInfo(entry.path));
        if (entry.isFolder) {
            auto* sub = new FolderMenu(menu);
            sub->folder = entry.path;
            sub->setTitle(entry.name);
            sub->setIcon(icon);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] {
                // A filled menu has at least its "open" entry, even for an empty folder, so this
                // runs once per submenu and later openings show the same listing.
                if (sub->actions().isEmpty() && !sub->folder.isEmpty()) {
                    shared().fill(sub, sub->folder);
                }
            });
            menu->addMenu(sub);
        } else {
            QAction* action = menu->addAction(icon, entry.name);
            const QString path = entry.path;
            QObject::connect(action, &QAction::triggered, menu, [path] { openItem(path); });
        }
    }
    if (entries.isEmpty()) {
        menu->addAction(L("(empty)"))->setEnabled(false);
    }
    // With 305 entries, 300 are listed and this one says 5 more.
    if (entries.size() > maxEntries) {
        QAction* more
            // A strings-table key, in the design's words; Linux.strings gives this desktop's.
            = menu->addAction(LF("… %@ more — open in Finder", QString::number(entries.size() - maxEntries)));
        QObject::connect(more, &QAction::triggered, menu, [folder] { openItem(folder); });
    }
}

void FolderMenus::openItem(const QString& path)
{
    if (hasPlatform() && platform().fileActions) {
        platform().fileActions->open(path);
    }
}

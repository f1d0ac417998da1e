#pragma once

#include "main/core/window_model.h"
#include "platform/port/geometry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

// Named snapshots of which applications have windows open and where each window sits, stored as
// JSON under the defaults key "workspaces". Main thread only.
namespace Workspaces {

inline const QString key = QStringLiteral("workspaces");
// Where a stored list with entries that cannot be read is kept before the list is first written
// over; nothing the user saved is lost to one damaged entry.
inline const QString unreadableKey = QStringLiteral("workspacesUnreadable");

struct SavedWindow {
    double x = 0, y = 0, w = 0, h = 0; // top-left corner and size, Accessibility coordinates
    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

struct SavedApp {
    QString path;
    std::optional<QString> bundleID;
    QString name;
    QList<SavedWindow> windows;
    friend bool operator==(const SavedApp&, const SavedApp&) = default;
};

struct Workspace {
    QString name;
    QList<SavedApp> apps;
    friend bool operator==(const Workspace&, const Workspace&) = default;
};

// What capturing and arranging use of the desktop; the shell's own by default.
struct Desk {
    std::function<QList<WinItemRef>()> listWindows; // a full scan
    std::function<void()> refreshSoon;
    std::function<void(const AxElement&, const Rect&)> place; // Accessibility coordinates
    // The shell's own, as main/app sets it at start-up (Start sees neither the bars nor snapping);
    // until then a desk with no windows that moves nothing.
    static Desk shell();
    static void setShell(Desk desk);
};

// The stored list. Entries are read one by one: one that cannot be read is left out, the others
// stay; anything but a JSON array reads as an empty list.
QList<Workspace> all();
// Writes the whole list (and first keeps a damaged stored value under unreadableKey).
void setAll(const QList<Workspace>& list);

QByteArray encode(const QList<Workspace>& list);
// The readable entries of data, and whether every entry could be read.
QList<Workspace> decode(const QByteArray& data, bool* complete = nullptr);

Workspace capture(const QString& name, const Desk& desk = Desk::shell());
// Replaces every stored workspace named the same ignoring case; the new one goes last.
void save(const QString& name, const Desk& desk = Desk::shell());
// Removes every stored workspace with exactly this name.
void remove(const QString& name);
// Unhides or launches the applications, then arranges their windows in passes 0.8 s apart until
// every application has its windows (at most 15 passes).
void open(const Workspace& workspace, const Desk& desk = Desk::shell());
void arrange(const Workspace& workspace, int attempt, QList<AxElement> placed, const Desk& desk);

inline constexpr int lastAttempt = 14;
inline constexpr double passInterval = 0.8;

// Open, save and delete, built afresh from the stored list.
QMenu* submenu(QWidget* parent = nullptr);
// The title of a workspace's item in the submenu.
QString itemTitle(const Workspace& workspace);
// The name the save prompt saves under: text without spaces and tabs at its ends; nothing when
// that is empty.
std::optional<QString> promptedName(const QString& text);

} // namespace Workspaces

// The target of the Workspaces submenu's items.
class WorkspaceActions : public QObject {
    Q_OBJECT
public:
    static WorkspaceActions& shared();
    void openItem(const QString& name);
    void deleteItem(const QString& name);
    // Asks for a name and saves the current windows under it.
    void saveNew();
};

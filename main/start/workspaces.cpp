/*
 * Saves the open windows as a named list of applications with window frames, keeps the lists as
 * JSON in the settings store and restores them. capture() reads the windows through a Desk, and
 * save() puts the result in place of an entry of the same name. open() unhides or launches the
 * saved applications and hands over to arrange(), which works in repeated passes because the
 * windows of a launched application can appear later. setShell() has to be called before
 * Desk::shell() can list or place anything. Menu items carry a workspace's name, and
 * WorkspaceActions looks it up in the store when one is chosen.
 */
#include "main/start/workspaces.h"
#include "platform/port/ax_names.h"

#include "main/core/ax.h"
#include "main/core/localization.h"
#include "main/start/spaces_and_tabs.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/settings_store.h"
#include "platform/port/workspace.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace Workspaces {

namespace {

    std::optional<double> numberOf(const QJsonObject& o, const char* name)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
    }

    std::optional<QString> textOf(const QJsonObject& o, const char* name)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    }

    // Reads one application strictly: a wrong type in any part, down to a single number of a
    // window, rejects the whole entry, and with it the workspace in readWorkspace(), so that no
    // workspace is restored in part.
    std::optional<SavedApp> readApp(const QJsonValue& value)
    {
        const QJsonObject o = value.toObject();
        const auto path = textOf(o, "path");
        const auto name = textOf(o, "name");
        const QJsonValue bundle = o.value(QLatin1String("bundleID"));
        const QJsonValue windows = o.value(QLatin1String("windows"));
        // The bundle identifier may be missing or null, as encode() leaves it out when there is
        // none; another type counts as damage.
        if (!value.isObject() || !path || !name || !windows.isArray()
            || !(bundle.isUndefined() || bundle.isNull() || bundle.isString())) {
            return std::nullopt;
        }
        SavedApp app { *path, bundle.isString() ? std::optional(bundle.toString()) : std::nullopt, *name,
            {} };
        for (const QJsonValue& w : windows.toArray()) {
            const QJsonObject f = w.toObject();
            const auto x = numberOf(f, "x"), y = numberOf(f, "y"), width = numberOf(f, "w"),
                       height = numberOf(f, "h");
            if (!w.isObject() || !x || !y || !width || !height) {
                return std::nullopt;
            }
            app.windows.append({ *x, *y, *width, *height });
        }
        return app;
    }

    std::optional<Workspace> readWorkspace(const QJsonValue& value)
    {
        const QJsonObject o = value.toObject();
        const auto name = textOf(o, "name");
        const QJsonValue apps = o.value(QLatin1String("apps"));
        if (!value.isObject() || !name || !apps.isArray()) {
            return std::nullopt;
        }
        Workspace ws { *name, {} };
        for (const QJsonValue& a : apps.toArray()) {
            const std::optional<SavedApp> app = readApp(a);
            if (!app) {
                return std::nullopt;
            }
            ws.apps.append(*app);
        }
        return ws;
    }

    // The identifier goes first, so an application moved to another folder still matches; the path
    // serves when the identifiers differ or are missing.
    bool matches(const SavedApp& saved, const AppRef& app)
    {
        if (!app) {
            return false;
        }
        // The first test keeps two missing identifiers from counting as equal.
        if (saved.bundleID && app->bundleIdentifier() == saved.bundleID) {
            return true;
        }
        const std::optional<QString> path = app->bundlePath();
        return path && *path == saved.path;
    }

    // The stored value is damaged when it is there but is not data, or data not read in full.
    bool storedValueIsDamaged(const std::optional<plist::Value>& stored)
    {
        if (!stored) {
            return false;
        }
        const std::optional<QByteArray> data = stored->asData();
        if (!data) {
            return true;
        }
        bool complete = false;
        decode(*data, &complete);
        return !complete;
    }

} // namespace

namespace {
    // Until setShell() is called the desk has no windows, refreshes nothing and places nothing.
    // shell() gives out copies, so one taken before setShell() keeps these functions.
    Desk& shellDesk()
    {
        static Desk desk {
            [] { return QList<WinItemRef> {}; },
            [] {},
            [](const AxElement&, const Rect&) {},
        };
        return desk;
    }
} // namespace

Desk Desk::shell()
{
    return shellDesk();
}

void Desk::setShell(Desk desk)
{
    shellDesk() = std::move(desk);
}

// Writes an array of workspaces, each with its name and applications. readWorkspace() and
// readApp() have to expect the same keys and types, or what is stored here would count as damaged.
QByteArray encode(const QList<Workspace>& list)
{
    QJsonArray top;
    for (const Workspace& ws : list) {
        QJsonArray apps;
        for (const SavedApp& app : ws.apps) {
            QJsonArray windows;
            for (const SavedWindow& w : app.windows) {
                windows.append(QJsonObject { { QStringLiteral("x"), w.x }, { QStringLiteral("y"), w.y },
                    { QStringLiteral("w"), w.w }, { QStringLiteral("h"), w.h } });
            }
            QJsonObject o { { QStringLiteral("path"), app.path }, { QStringLiteral("name"), app.name },
                { QStringLiteral("windows"), windows } };
            if (app.bundleID) {
                o.insert(QStringLiteral("bundleID"), *app.bundleID);
            }
            apps.append(o);
        }
        top.append(QJsonObject { { QStringLiteral("name"), ws.name }, { QStringLiteral("apps"), apps } });
    }
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Keeps the entries that can be read and reports through complete, which may be null, whether that
// was all of them. Of three entries with a damaged second one it returns two and reports false;
// data that is no JSON array gives an empty list and false.
QList<Workspace> decode(const QByteArray& data, bool* complete)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    bool whole = error.error == QJsonParseError::NoError && doc.isArray();
    QList<Workspace> list;
    if (whole) {
        for (const QJsonValue& entry : doc.array()) {
            if (const std::optional<Workspace> ws = readWorkspace(entry)) {
                list.append(*ws);
            } else {
                whole = false;
            }
        }
    }
    if (complete) {
        *complete = whole;
    }
    return list;
}

// Reads the store anew at each call. Damaged entries are left out without a sign; setAll() looks
// for them before it writes.
QList<Workspace> all()
{
    const std::optional<plist::Value> stored = platform().defaults->object(key);
    const std::optional<QByteArray> data = stored ? stored->asData() : std::nullopt;
    return data ? decode(*data) : QList<Workspace> {};
}

void setAll(const QList<Workspace>& list)
{
    SettingsStore& defaults = *platform().defaults;
    const std::optional<plist::Value> stored = defaults.object(key);
    // save() and remove() build their list from all(), which has dropped what it could not read,
    // so the write below would lose it. The stored value is therefore copied to unreadableKey
    // first; a copy already there is kept, so the earliest one survives.
    if (storedValueIsDamaged(stored) && !defaults.object(unreadableKey)) {
        defaults.set(unreadableKey, *stored);
    }
    defaults.set(key, plist::Value(encode(list)));
}

// Groups the windows by bundle path, in the order the desk lists them. That order later decides
// which window gets which frame in arrange(). Minimized windows and those without an application,
// a path or a frame are left out.
Workspace capture(const QString& name, const Desk& desk)
{
    Workspace ws { name, {} };
    for (const WinItemRef& item : desk.listWindows()) {
        if (item->minimized || !item->app) {
            continue;
        }
        const std::optional<QString> path = item->app->bundlePath();
        if (!path) {
            continue;
        }
        const std::optional<Rect> frame = axFrame(item->el);
        if (!frame) {
            continue;
        }
        const SavedWindow w { frame->minX(), frame->minY(), frame->size.width, frame->size.height };
        auto it = std::find_if(
            ws.apps.begin(), ws.apps.end(), [&](const SavedApp& a) { return a.path == *path; });
        if (it != ws.apps.end()) {
            it->windows.append(w);
            continue;
        }
        // Without a name the last part of the path serves: "/Apps/Editor.app" gives "Editor.app".
        const QString shown = item->app->localizedName().value_or(QFileInfo(*path).fileName());
        ws.apps.append({ *path, item->app->bundleIdentifier(), shown, { w } });
    }
    return ws;
}

void save(const QString& name, const Desk& desk)
{
    const Workspace ws = capture(name, desk);
    QList<Workspace> list = all();
    // Case is ignored here: saving "work" removes "Work", and the new entry goes to the end with
    // the new spelling.
    list.removeIf([&](const Workspace& w) { return w.name.compare(name, Qt::CaseInsensitive) == 0; });
    list.append(ws);
    setAll(list);
}

void remove(const QString& name)
{
    QList<Workspace> list = all();
    // Exact, unlike save(), because the menu passes the name as it is stored.
    list.removeIf([&](const Workspace& w) { return w.name == name; });
    setAll(list);
}

void open(const Workspace& workspace, const Desk& desk)
{
    const QList<AppRef> running = platform().workspace->runningApplications();
    AppCatalogue* catalogue = platform().appCatalogue;
    for (const SavedApp& saved : workspace.apps) {
        const auto match = std::find_if(
            running.begin(), running.end(), [&](const AppRef& a) { return matches(saved, a); });
        if (match != running.end()) {
            (*match)->unhide();
            continue;
        }
        // Only the application that was saved: the same bundle, with the same identifier.
        if (!catalogue || !catalogue->isApplication(saved.path)) {
            continue;
        }
        const std::optional<InstalledApp> installed = catalogue->application(saved.path);
        if (!installed || (saved.bundleID && installed->bundleIdentifier != *saved.bundleID)) {
            continue;
        }
        catalogue->launch(saved.path);
    }
    // The first pass runs at once for windows already open; later passes pick up those of
    // applications just launched.
    arrange(workspace, 0, {}, desk);
}

// Runs one pass. placed carries the windows already positioned, in this pass or an earlier one, so
// none is moved twice and one the user has moved since stays there. Frames are used up in order:
// with three saved, one placed and two new windows, skip is 1 and room is 2, and the new ones get
// the second and third frames.
void arrange(const Workspace& workspace, int attempt, QList<AxElement> placed, const Desk& desk)
{
    const QList<WinItemRef> windows = desk.listWindows();
    if (workspace.apps.isEmpty()) {
        desk.refreshSoon();
        return;
    }
    bool missing = false;
    for (const SavedApp& saved : workspace.apps) {
        QList<WinItemRef> fresh;
        int already = 0;
        int live = 0;
        for (const WinItemRef& item : windows) {
            if (!matches(saved, item->app)) {
                continue;
            }
            ++live;
            if (placed.contains(item->el)) {
                ++already;
            } else {
                fresh.append(item);
            }
        }
        // Minimized windows count as live, so they do not cause another pass. Windows beyond the
        // saved number stay where they are.
        if (live < saved.windows.size()) {
            missing = true;
        }
        // Two saved entries can match the same application, so more windows may be placed than
        // this entry has frames. The limit keeps room from going below 0: 3 placed with 2 saved
        // gives skip 2 and room 0.
        const qsizetype skip = qMin<qsizetype>(already, saved.windows.size());
        const qsizetype room = saved.windows.size() - skip;
        for (qsizetype j = 0; j < room && j < fresh.size(); ++j) {
            const SavedWindow& f = saved.windows[skip + j];
            const WinItemRef& item = fresh[j];
            if (item->minimized) {
                platform().accessibility->setAttribute(item->el, AxName::minimized, AxValue::boolean(false));
            }
            desk.place(item->el, Rect(f.x, f.y, f.w, f.h));
            placed.append(item->el);
        }
    }
    desk.refreshSoon();
    if (attempt < lastAttempt && missing) {
        // The block copies workspace, placed and desk, since the caller's may be gone when it
        // runs. attempt goes from 0 to lastAttempt, so there are at most lastAttempt + 1 passes,
        // and they end sooner once no application lacks a window.
        platform().scheduler->after(passInterval,
            [workspace, attempt, placed, desk] { arrange(workspace, attempt + 1, placed, desk); });
    }
}

QString itemTitle(const Workspace& workspace)
{
    const QString count = QString::number(workspace.apps.size());
    return workspace.apps.size() == 1 ? LF(QStringLiteral("%1$@   (%2$@ app)"), workspace.name, count)
                                      : LF(QStringLiteral("%1$@   (%2$@ apps)"), workspace.name, count);
}

QMenu* submenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    WorkspaceActions* target = &WorkspaceActions::shared();
    const QList<Workspace> list = all();
    for (const Workspace& ws : list) {
        QAction* item = menu->addAction(itemTitle(ws));
        item->setData(ws.name);
        // The name is copied into the block, because the list it comes from ends with this
        // function while the menu lives on.
        QObject::connect(
            item, &QAction::triggered, target, [target, name = ws.name] { target->openItem(name); });
    }
    if (list.isEmpty()) {
        menu->addAction(L(QStringLiteral("No workspaces yet")))->setEnabled(false);
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(L(QStringLiteral("Save current windows as a workspace…"))),
        &QAction::triggered, target, [target] { target->saveNew(); });
    if (!list.isEmpty()) {
        QMenu* deleting = menu->addMenu(L(QStringLiteral("Delete")));
        for (const Workspace& ws : list) {
            // A name is the user's text, never a mnemonic.
            QAction* item = deleting->addAction(QString(ws.name).replace(u'&', QStringLiteral("&&")));
            item->setData(ws.name);
            QObject::connect(
                item, &QAction::triggered, target, [target, name = ws.name] { target->deleteItem(name); });
        }
    }
    return menu;
}

// Spaces and tabs at the ends go: "  Work " gives "Work". A text of nothing else gives null, and
// saveNew() then saves nothing.
std::optional<QString> promptedName(const QString& text)
{
    const QString name = trimSpacesAndTabs(text);
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

} // namespace Workspaces

WorkspaceActions& WorkspaceActions::shared()
{
    // Kept until the process ends, so the menu items connected to it do not lose their target.
    static WorkspaceActions* instance = new WorkspaceActions;
    return *instance;
}

void WorkspaceActions::openItem(const QString& name)
{
    // Opens the first workspace of that name; when it has been deleted since the menu was built,
    // nothing happens.
    for (const Workspaces::Workspace& ws : Workspaces::all()) {
        if (ws.name == name) {
            Workspaces::open(ws);
            return;
        }
    }
}

void WorkspaceActions::deleteItem(const QString& name)
{
    Workspaces::remove(name);
}

void WorkspaceActions::saveNew()
{
    QDialog dialog;
    dialog.setWindowTitle(L(QStringLiteral("Save current windows as a workspace")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(L(QStringLiteral("Save current windows as a workspace")), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);
    auto* info
        = new QLabel(L(QStringLiteral("Malvory remembers which apps are open and where each window sits. "
                                      "Use the same name to replace an existing workspace.")),
            &dialog);
    info->setWordWrap(true);
    info->setTextFormat(Qt::PlainText);
    layout->addWidget(info);
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("workspaceName"));
    field->setPlaceholderText(L(QStringLiteral("Work, Personal, Editing…")));
    field->setFixedSize(260, 24);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(L(QStringLiteral("Save")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(L(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.activateWindow();
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The windows are captured as they stand after the dialog has been answered, not as they were
    // when it opened.
    if (const std::optional<QString> name = Workspaces::promptedName(field->text())) {
        Workspaces::save(*name);
    }
}

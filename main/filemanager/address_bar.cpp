/*
 * Drives the address bar from one repeated step: tick() decides whether the bar may show, places
 * it, has the front folder asked for and redraws the crumbs when their key has changed. The
 * question runs on a serial queue; its answer is posted back, stored in m_folder, and a changed
 * folder runs tick() again. User actions steer the next step by clearing state: without m_shown it
 * redraws, without m_askedTitle it asks again at once. The timer runs only after start().
 * Callbacks that come back to the bar hold m_self weakly and check the pointer inside before using
 * it.
 */
#include "main/filemanager/address_bar.h"
#include "main/core/shared_instance.h"
#include "platform/port/keys.h"

#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/filemanager/address_panel.h"
#include "main/filemanager/address_placement.h"
#include "main/filemanager/file_manager_setup.h"
#include "platform/port/accessibility.h"
#include "platform/port/clipboard.h"
#include "platform/port/distributed_notifications.h"
#include "platform/port/file_actions.h"
#include "platform/port/file_manager.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"
#include "platform/port/settings_store.h"
#include "platform/port/synthetic_keys.h"
#include "platform/port/user_folders.h"
#include "platform/port/workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

namespace {

const QString kHookName = QStringLiteral("malvory.addressbar");
const QString kHookSetting = QStringLiteral("addressBarTestHook");
constexpr double kTick = 0.5;
// Seconds an unchanged title is left alone. The test is "up to and including", so with steps of
// 0.5 s the next question comes at about 3.5 s, not at 3.0.
constexpr double kAskAgainAfter = 3;
constexpr double kStatusEdgeLife = 5;
// Seconds between bringing the file manager forward and pressing the search key, so that the key
// reaches its window and not the one in front before.
constexpr double kSearchKeyDelay = 0.15;
constexpr quint64 kCommand = 0x100000;

// Built on first use and shared by the static lastError() and setLastError(), so the text can be
// read without a bar.
QString& lastErrorText()
{
    static QString text;
    return text;
}

QString home()
{
    return QDir::homePath();
}

// The text after the last slash: "/home/a/docs" gives "docs", but "/home/a/docs/" gives an empty
// string. Comparing it with a window title therefore needs a folder without an ending slash, which
// refreshFolder() sees to.
QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// No view is made here; tick() makes it once there is a place to show it. m_self points to a
// pointer to this bar, which the destructor sets to null.
AddressBar::AddressBar(Ports ports, ViewFactory makeView)
    : m_ports(ports)
    , m_makeView(std::move(makeView))
    , m_self(std::make_shared<AddressBar*>(this))
{
    // An existing backup counts as "already set up", and busy() covers the time while a set-up is
    // running, so the offer is made in neither state.
    fullPathsOffered
        = [] { return !FileManagerSetup::shared().hasBackup() && !FileManagerSetup::shared().busy(); };
    runFullPathsSetUp = [] {
        // Captures nothing of the bar, so the outcome can arrive after the bar is gone. An outcome
        // with an empty message is passed over in silence.
        FileManagerSetup::shared().apply([](FileManagerSetup::Outcome outcome) {
            const QString message = FileManagerSetup::messageFor(outcome);
            if (!message.isEmpty() && FileManagerSetup::shared().tellUser) {
                FileManagerSetup::shared().tellUser(message);
            }
        });
    };
}

void AddressBar::setUpFullPaths()
{
    if (runFullPathsSetUp) {
        runFullPathsSetUp();
    }
    // The offer goes once the set-up has begun.
    m_shown.reset();
    tick();
}

// The pointer is cleared before the timer and observers are taken down, so a callback that still
// gets hold of m_self finds null and returns.
AddressBar::~AddressBar()
{
    *m_self = nullptr;
    setTicking(false);
    // Ids are added only when there is a workspace port, so the loop needs no null check of its
    // own.
    for (ObserverId id : m_workspaceObservers) {
        m_ports.workspace->removeObserver(id);
    }
    if (m_hookObserver && m_ports.notifications) {
        m_ports.notifications->removeObserver(*m_hookObserver);
    }
}

QString AddressBar::lastError()
{
    return lastErrorText();
}

void AddressBar::setLastError(const QString& reason)
{
    lastErrorText() = reason.isEmpty() ? QStringLiteral("unknown") : reason;
}

// Gives 0 without a screens port or without screens. The panel turns its frame over with this
// height, so it must be the same first screen that placement() works on.
double AddressBar::mainHeight() const
{
    const QList<ScreenInfo> screens = m_ports.screens ? m_ports.screens->screens() : QList<ScreenInfo>();
    return screens.isEmpty() ? 0 : screens.front().frame.height();
}

QString AddressBar::base() const
{
    return m_folder.value_or(home());
}

void AddressBar::start()
{
    if (m_started) {
        return;
    }
    // Set before the first tick(), which starts the timer only when this is true. It also makes a
    // second start() do nothing, so observers are not added twice.
    m_started = true;
    std::weak_ptr<AddressBar*> weak = m_self;
    if (m_ports.workspace) {
        m_workspaceObservers << m_ports.workspace->observe(
            WorkspaceEvent::DidActivateApplication, [weak](const AppRef&) {
                if (auto self = weak.lock(); self && *self) {
                    (*self)->tick();
                }
            });
    }
    const auto hook = m_ports.defaults ? m_ports.defaults->object(kHookSetting) : std::nullopt;
    if (hook && hook->asBool().value_or(false) && m_ports.notifications) {
        // Another program of the session must not drive the bar: only this process's own posts count.
        m_hookObserver
            = m_ports.notifications->observeOwn(kHookName, [weak](const std::optional<QString>& object) {
                  if (auto self = weak.lock(); self && *self) {
                      (*self)->obey(object);
                  }
              });
    }
    tick();
}

// Calling it with the state it is already in does nothing. tick() calls it on each step once
// started, and without that check would start a new timer every time; 0 in m_timer means no timer.
void AddressBar::setTicking(bool on)
{
    if (!m_ports.scheduler || on == (m_timer != 0)) {
        return;
    }
    if (!on) {
        m_ports.scheduler->cancel(m_timer);
        m_timer = 0;
        return;
    }
    std::weak_ptr<AddressBar*> weak = m_self;
    m_timer = m_ports.scheduler->every(kTick, kTick / 10, [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->tick();
        }
    });
}

// Does nothing until the bar has been shown once, as there is no view before that, or while the
// setting is off. Unknown commands and paths that do not resolve are dropped without a beep.
void AddressBar::obey(const std::optional<QString>& command)
{
    if (!m_view || !Settings::addressBar() || !command) {
        return;
    }
    const QString& c = *command;
    // The prefix is cut by its length: "go:/tmp" leaves "/tmp", and "new:" below takes four
    // characters off. A relative path starts from the current folder.
    if (c.startsWith(QLatin1String("go:"))) {
        if (const auto path = AddressPaths::resolve(c.mid(3), base(), home())) {
            goTo(*path);
        }
    } else if (c == QLatin1String("up")) {
        goUp();
    } else if (c == QLatin1String("refresh")) {
        refresh();
    } else if (c == QLatin1String("search")) {
        search();
    } else if (c.startsWith(QLatin1String("new:"))) {
        if (const auto kind = AddressPaths::newKindNamed(c.mid(4))) {
            makeNew(*kind);
        }
    }
}

void AddressBar::hide()
{
    // Ending the edit first matters: with m_editing left true, tick() would show the bar again
    // without drawing its crumbs.
    if (m_editing) {
        endEdit();
    }
    if (m_view) {
        m_view->hidePanel();
    }
}

// The edge is read again once the stored one is 5 s old, so about ten steps share one reading.
// Without a global menu bar the edge is worked out from an empty list.
double AddressBar::statusItemsStart(const Rect& screenFrame)
{
    const double now = m_ports.scheduler->now();
    if (m_statusEdge && now - m_statusEdge->first < kStatusEdgeLife) {
        return m_statusEdge->second;
    }
    QList<GlobalMenuBar::StatusItem> items;
    if (const auto bar = m_ports.fileManager->globalMenuBar()) {
        items = bar->statusItems;
    }
    const double edge = AddressPlacement::statusItemsStart(screenFrame, items);
    m_statusEdge = std::make_pair(now, edge);
    return edge;
}

// Gives no place in two different ways. With untouched false the bar must go and an edit with it;
// with untouched true no front window was reported, and tick() leaves a running edit alone.
std::optional<Rect> AddressBar::placement(bool* untouched)
{
    *untouched = false;
    const QList<ScreenInfo> screens = m_ports.screens->screens();
    // Needs at least one screen; tick() returns before calling this when there is none.
    const ScreenInfo& screen = screens.front();
    if (const auto menuBar = m_ports.fileManager->globalMenuBar()) {
        // The gap at the top of the screen tells whether the menu bar is showing. A frame ending
        // at 1080 with a visible frame ending at 1055 leaves 25 and passes; both ending at 1080
        // leaves 0, and the bar hides.
        if (!(screen.frame.maxY() - screen.visibleFrame.maxY() >= 20)) {
            return std::nullopt;
        }
        // The room ends at the notch if there is one, and the status items are then not read at
        // all.
        const double right = menuBar->notchStart ? *menuBar->notchStart : statusItemsStart(screen.frame);
        return AddressPlacement::inMenuBar(screen.frame, screen.visibleFrame, menuBar->menusEnd, right);
    }
    const auto window = m_ports.fileManager->frontWindow();
    if (!window) {
        *untouched = true;
        return std::nullopt;
    }
    return AddressPlacement::onWindow(*window, screen.frame.height());
}

void AddressBar::tick()
{
    FileManager* fm = m_ports.fileManager;
    const AppRef front = m_ports.workspace ? m_ports.workspace->frontmostApplication() : nullptr;
    const bool fileManagerInFront = fm && front && front->bundleIdentifier() == fm->applicationId();
    // Where typing into the bar makes it the active window (X11), the shell itself is in front
    // while the user edits: the bar stays as it is.
    const bool editedInFront
        = m_editing && front && front->processIdentifier() == m_ports.workspace->ownPid();
    // Done before the early returns below, so the timer keeps running while the file manager is in
    // front even with the setting off, and turning the setting on is noticed at the next step.
    // With another program in front it stops until an activation.
    if (m_started) {
        setTicking(fileManagerInFront || editedInFront);
    }
    if (!fm || !Settings::addressBar() || !m_ports.accessibility || !m_ports.accessibility->isProcessTrusted()
        || m_ports.screens->screens().isEmpty()) {
        hide();
        return;
    }
    // Comes after the checks above, so switching the setting off or losing the accessibility
    // permission still ends a running edit.
    if (editedInFront) {
        return;
    }
    if (!fileManagerInFront) {
        hide();
        return;
    }
    bool untouched = false;
    const auto frame = placement(&untouched);
    if (!frame) {
        // When untouched, only the panel is hidden and m_shown is kept, so the same crumbs need
        // not be built again when the window is back.
        if (!untouched) {
            hide();
        } else if (!m_editing && m_view) {
            m_view->hidePanel();
        }
        return;
    }
    if (!m_view) {
        m_view = m_makeView(*this);
    }
    // How many crumbs fit depends on the width, so a new frame makes the drawn row out of date.
    if (m_view->frame() != *frame) {
        m_view->setFrame(*frame);
        m_shown.reset();
    }
    const auto window = fm->frontWindow();
    const std::optional<QString> title = window ? std::optional<QString>(window->title) : std::nullopt;
    refreshFolder(title);
    if (!m_editing) {
        // A title that names the folder only could stand for another folder of that name: the
        // title alone, never crumbs that may lead elsewhere.
        const bool nameOnly = title && fm->titleNamesFolderOnly(*title);
        std::optional<QString> path;
        // The stored folder is shown when the answer for this very title is in. While a question
        // is still out, it is also shown if its last name equals the title: title "docs" with
        // "/home/a/docs" stored gives crumbs without waiting.
        if (!nameOnly && title == m_askedTitle && !m_asking) {
            path = m_folder;
        } else if (!nameOnly && m_folder && title && *title == lastComponent(*m_folder)) {
            path = m_folder;
        }
        const bool offer = nameOnly && fullPathsOffered && fullPathsOffered();
        // The prefix keeps a title apart from a path of the same text: title "/tmp" gives
        // "title:/tmp". The offer is part of the key, so the row is redrawn when the offer comes
        // or goes.
        const QString key = path ? *path
                                 : QStringLiteral("title:") + title.value_or(QString())
                + (offer ? QStringLiteral("|offer") : QString());
        if (m_shown != key) {
            m_shown = key;
            CrumbRow row;
            if (path) {
                AddressView* view = m_view.get();
                // A bar 600 wide leaves 496 for the crumbs. The view measures the text, so the
                // widths are those of the font it draws with.
                row = AddressPaths::fit(AddressPaths::parts(*path, home(), fm->rootName()),
                    frame->width() - 104, [view](const QString& text) { return view->textWidth(text); });
            } else {
                row.label = title && !title->isEmpty() ? *title : L(QStringLiteral("File manager"));
                row.offerFullPaths = offer;
            }
            // Kept in the order of the row's crumbs, since the view hands back an index. A row
            // with a label alone leaves the list empty.
            m_crumbPaths.clear();
            for (const Crumb& c : row.crumbs) {
                m_crumbPaths << c.path;
            }
            m_view->showCrumbs(row);
        }
        // Up needs a known folder other than the root; New needs a known folder.
        m_view->setButtonsEnabled(path && *path != QLatin1String("/"), path.has_value());
    }
    if (!m_view->isVisible()) {
        m_view->showPanel();
    }
}

// Keeps one question out at a time. A new title is asked about at once, the same one after
// kAskAgainAfter; m_askedAt starts far in the past, so the first question is not held back even
// when there is no title.
void AddressBar::refreshFolder(const std::optional<QString>& title)
{
    if (m_asking) {
        return;
    }
    const double now = m_ports.scheduler->now();
    if (title == m_askedTitle && now - m_askedAt <= kAskAgainAfter) {
        return;
    }
    m_asking = true;
    m_askedTitle = title;
    // Noted now, for the title being asked about; another window may be in front when the answer
    // comes.
    m_askedNameOnly = title && m_ports.fileManager->titleNamesFolderOnly(*title);
    m_askedAt = now;
    if (!m_askQueue) {
        m_askQueue = m_ports.scheduler->serialQueue(
            QStringLiteral("malvory.addressbar.finder"), Scheduler::Priority::UserInitiated);
    }
    std::weak_ptr<AddressBar*> weak = m_self;
    FileManager* fm = m_ports.fileManager;
    Scheduler* scheduler = m_ports.scheduler;
    // Only the question itself runs on the queue. The bar's members are touched in the posted
    // part, and fm and scheduler are plain pointers that must outlive the queued work.
    m_askQueue->async([weak, fm, scheduler] {
        QString error;
        const std::optional<QString> answer = fm->frontFolder(&error);
        scheduler->post([weak, answer, error] {
            auto self = weak.lock();
            if (!self || !*self) {
                return;
            }
            AddressBar& bar = **self;
            // Cleared before the returns below; left true, it would stop further questions for
            // good.
            bar.m_asking = false;
            if (!answer) {
                setLastError(error);
            }
            // Stays empty for a failed, empty or name-only answer, which then clears m_folder, so
            // up, New and copy do not act on an earlier folder.
            std::optional<QString> folder;
            // A folder found from its name alone may be another one: nothing acts on it.
            if (answer && !answer->isEmpty() && !bar.m_askedNameOnly) {
                folder = *answer;
                // "/home/a/" becomes "/home/a"; the size check keeps "/" whole.
                if (folder->size() > 1 && folder->endsWith(QLatin1Char('/'))) {
                    folder->chop(1);
                }
            }
            if (folder == bar.m_folder) {
                return;
            }
            bar.m_folder = folder;
            // Draws the new folder without waiting for the timer. This does not turn into a loop
            // of questions, as the title just asked about is held back.
            bar.tick();
        });
    });
}

void AddressBar::beep()
{
    if (m_view) {
        m_view->beep();
    }
}

void AddressBar::focus()
{
    if (!Settings::addressBar() || !m_view || !m_view->isVisible()) {
        return;
    }
    // Set before the view takes the keyboard: with this program in front and the flag still false,
    // a step would hide the bar.
    m_editing = true;
    m_view->beginEditing(base());
}

void AddressBar::endEdit()
{
    m_editing = false;
    if (m_view) {
        m_view->endEditing();
    }
    // The crumbs were not updated during the edit, so they are drawn afresh at the next step.
    m_shown.reset();
}

// The text is resolved before anything changes, so a bad path leaves the field open with what was
// typed.
bool AddressBar::fieldEnter(const QString& text)
{
    const auto path = AddressPaths::resolve(text, base(), home());
    if (!path) {
        beep();
        return false;
    }
    endEdit();
    m_ports.fileManager->activate();
    goTo(*path);
    return true;
}

void AddressBar::fieldEscape()
{
    endEdit();
    m_ports.fileManager->activate();
}

std::optional<QString> AddressBar::fieldTab(const QString& text)
{
    auto completion = AddressPaths::complete(text, base(), home());
    if (!completion) {
        beep();
    }
    return completion;
}

// A path that does not exist, a dangling link included, beeps and leaves the state alone.
// Otherwise the file manager is asked to show it, with fileActions as the fallback. m_folder is
// not set here: it changes when the next question is answered.
void AddressBar::goTo(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        beep();
        return;
    }
    m_shown.reset();
    m_askedTitle.reset();
    FileManager* fm = m_ports.fileManager;
    if (!info.isDir()) {
        // A file is shown in the folder holding it: for "/home/a/x.txt" the first argument is
        // "/home/a".
        if (!fm->showNewItem(info.absolutePath(), path) && m_ports.fileActions) {
            m_ports.fileActions->reveal(path);
        }
        return;
    }
    if (!fm->showFolder(path) && m_ports.fileActions) {
        m_ports.fileActions->open(path);
    }
}

void AddressBar::goUp()
{
    if (m_folder && *m_folder != QLatin1String("/")) {
        // "/home/a/docs/.." is cleaned to "/home/a". This works on the text alone, so from a
        // linked folder it leads to the parent in the written path, not the parent of the link's
        // target.
        goTo(QDir::cleanPath(*m_folder + QLatin1String("/..")));
    }
}

void AddressBar::crumbClicked(int index)
{
    // An index that no longer fits the current row is ignored.
    if (index >= 0 && index < m_crumbPaths.size()) {
        goTo(m_crumbPaths.at(index));
    }
}

void AddressBar::refresh()
{
    if (m_folder) {
        m_ports.fileManager->update(*m_folder);
        m_askedTitle.reset();
    }
}

void AddressBar::search()
{
    if (m_editing) {
        endEdit();
    }
    m_ports.fileManager->activate();
    if (SyntheticKeys* keys = m_ports.keys) {
        // Holds the keys port and not the bar, so the key is still pressed if the bar goes in the
        // meantime.
        m_ports.scheduler->after(kSearchKeyDelay, [keys] { keys->press(Key::f, kCommand); });
    }
}

void AddressBar::makeNew(AddressPaths::NewKind kind)
{
    if (!m_folder) {
        beep();
        return;
    }
    const auto path = AddressPaths::makeNew(kind, *m_folder);
    if (!path) {
        beep();
        return;
    }
    // The new item exists by now, so when the file manager cannot show it, it is revealed by other
    // means rather than reported as a failure.
    if (!m_ports.fileManager->showNewItem(*m_folder, *path) && m_ports.fileActions) {
        m_ports.fileActions->reveal(*path);
    }
}

void AddressBar::copyAddress()
{
    if (!m_folder) {
        beep();
        return;
    }
    if (m_view) {
        m_view->copyText(*m_folder);
    }
}

void AddressBar::pasteAndGo(const std::optional<QString>& pasted)
{
    const auto path = pasted ? AddressPaths::resolve(*pasted, base(), home()) : std::nullopt;
    if (!path) {
        beep();
        return;
    }
    // The edit ends only once the pasted text has resolved; after a beep the field stays as it
    // was.
    if (m_editing) {
        endEdit();
    }
    goTo(*path);
}

void AddressBar::readPasted(std::function<void(std::optional<QString>)> done) const
{
    TextPaste::readText(m_ports.clipboard, std::move(done));
}

QList<AddressBar::Place> AddressBar::places() const
{
    QList<Place> out;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // What a file manager keeps out of sight: the kernel's and the session's own file systems.
        static const QStringList hidden = { QStringLiteral("/proc"), QStringLiteral("/sys"),
            QStringLiteral("/dev"), QStringLiteral("/run") };
        // The added slash keeps the match to whole names: "/run/user/1000" is hidden, "/devices"
        // is not hidden by "/dev".
        const bool isHidden = std::any_of(hidden.cbegin(), hidden.cend(),
            [&](const QString& h) { return root == h || root.startsWith(h + QLatin1Char('/')); });
        if (!volume.isValid() || !volume.isReady() || isHidden) {
            continue;
        }
        const qint64 free = volume.bytesAvailable();
        QString name = volume.name();
        // A volume without a name of its own takes the last part of its mount point, "/mnt/data"
        // giving "data". The root has no last part, so the file manager's name for it is used.
        if (name.isEmpty()) {
            name = root == QLatin1String("/") ? m_ports.fileManager->rootName() : QFileInfo(root).fileName();
        }
        // Units are steps of 1000 with one decimal: 52,300,000,000 bytes free reads "52.3 GB" in
        // an English locale. With no free space, or an unknown amount, the name stands alone.
        const QString title = free > 0 ? LF(QStringLiteral("%@  (%@ free)"), name,
                                  QLocale().formattedDataSize(free, 1, QLocale::DataSizeSIFormat))
                                       : name;
        out << Place { title, root };
    }
    const QString h = home();
    out << Place { QFileInfo(h).fileName(), h, true };
    // Not Qt's locations: those read the user's folder names blocking, and wait for good on a FIFO.
    using Kind = UserFolders::Kind;
    for (Kind kind :
        { Kind::desktop, Kind::documents, Kind::downloads, Kind::pictures, Kind::music, Kind::videos }) {
        const QString path = UserFolders::of(m_ports.userFolders, kind);
        // A user folder can be set to home itself, which would list home twice; folders that do
        // not exist are left out.
        if (!path.isEmpty() && path != h && QFileInfo(path).isDir()) {
            out << Place { QFileInfo(path).fileName(), path };
        }
    }
    if (QFileInfo(QStringLiteral("/Applications")).isDir()) {
        out << Place { QStringLiteral("Applications"), QStringLiteral("/Applications") };
    }
    return out;
}

AddressBar::Ports AddressBar::Ports::of(const Platform& p)
{
    Ports ports;
    ports.workspace = p.workspace;
    ports.screens = p.screens;
    ports.accessibility = p.accessibility;
    ports.scheduler = p.scheduler;
    ports.fileManager = p.fileManager;
    ports.defaults = p.defaults;
    ports.notifications = p.distributedNotifications;
    ports.keys = p.syntheticKeys;
    ports.fileActions = p.fileActions;
    ports.clipboard = p.clipboard;
    ports.userFolders = p.userFolders;
    return ports;
}

AddressBar& AddressBar::shared()
{
    return SharedInstance<AddressBar>::get("AddressBar");
}

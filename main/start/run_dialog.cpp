#include "main/start/run_dialog.h"
#include "main/core/shared_instance.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/start/start_controller.h"
#include "main/start/task_manager.h"
#include "platform/port/file_actions.h"
#include "platform/port/platform.h"
#include "platform/port/screens.h"
#include "platform/port/settings_store.h"
#include "platform/port/url_opener.h"
#include "platform/port/user_folders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The words of a command line as a POSIX shell splits them: blanks part words, single quotes keep
// everything, double quotes keep all but \\ \" \$ \` escapes, a backslash outside quotes keeps the
// next character. Nothing is expanded. Empty when a quote is left open.
QStringList shellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch == u' ' || ch == u'\t' || ch == u'\n') {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (ch == u'\\') {
            if (++i < line.size()) {
                word += line[i];
            }
        } else if (ch == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) {
                return {};
            }
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (ch == u'"') {
            for (++i;; ++i) {
                if (i >= line.size()) {
                    return {};
                }
                if (line[i] == u'"') {
                    break;
                }
                if (line[i] == u'\\' && i + 1 < line.size()
                    && QStringLiteral("\\\"$`").contains(line[i + 1])) {
                    ++i;
                }
                word += line[i];
            }
        } else {
            word += ch;
        }
    }
    if (inWord) {
        words << word;
    }
    return words;
}

// Spaces and tabs at either end; line breaks stay.
QString trimmed(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

// What the dialog compares a typed name with: the file name without its extension.
QString fileStem(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

RunPanel::RunPanel()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_field(new QLineEdit(this))
    , m_note(new QLabel(this))
    , m_ok(new QPushButton(L(QStringLiteral("OK")), this))
    , m_cancel(new QPushButton(L(QStringLiteral("Cancel")), this))
{
    setObjectName(QStringLiteral("runPanel"));
    setStyleSheet(
        QStringLiteral("#runPanel { background: #26262b; border: 1px solid #3a3a40; border-radius: 12px; }"
                       "QLabel { color: #f2f2f2; }"
                       "QLabel#runDescription { color: #a0a0a8; }"
                       "QLabel#runNote { color: #ffcc00; }"));
    setAttribute(Qt::WA_StyledBackground);
    auto* title = new QLabel(L(QStringLiteral("Run")), this);
    QFont bold = title->font();
    bold.setPointSizeF(14);
    bold.setBold(true);
    title->setFont(bold);
    auto* description = new QLabel(L(QStringLiteral("Type an app, folder, file path or web address.")), this);
    description->setObjectName(QStringLiteral("runDescription"));
    QFont small = description->font();
    small.setPointSizeF(11);
    description->setFont(small);
    QFont fieldFont = m_field->font();
    fieldFont.setPointSizeF(15);
    m_field->setFont(fieldFont);
    m_field->setPlaceholderText(L(QStringLiteral("Open:")));
    m_note->setObjectName(QStringLiteral("runNote"));
    m_note->setFont(small);
    // What the user typed comes back in the note: never read as markup.
    m_note->setTextFormat(Qt::PlainText);
    // A long note wraps within the panel's width instead of widening it.
    QSizePolicy wraps(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wraps.setHeightForWidth(true);
    m_note->setSizePolicy(wraps);
    m_note->setWordWrap(true);
    m_ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addWidget(m_note, 1);
    row->addWidget(m_cancel);
    row->addWidget(m_ok);
    layout->addLayout(row);
    resize(int(RunDialog::panelSize.width), int(RunDialog::panelSize.height));
}

RunDialog::Ports RunDialog::Ports::of(const Platform& p)
{
    return { p.appCatalogue, p.fileActions, p.urlOpener, p.defaults, p.screens, p.userFolders };
}

RunDialog::RunDialog(Ports ports, Shell shell, QObject* parent)
    : QObject(parent)
    , m_ports(ports)
    , m_shell(std::move(shell))
    , m_panel(new RunPanel)
{
    m_panel->field()->installEventFilter(this);
    connect(m_panel->okButton(), &QPushButton::clicked, this, [this] { run(field()->text()); });
    connect(m_panel->cancelButton(), &QPushButton::clicked, this, &RunDialog::close);
}

RunDialog::~RunDialog()
{
    if (m_panel) {
        m_panel->field()->removeEventFilter(this);
    }
    delete m_panel;
}

RunDialog& RunDialog::shared()
{
    return SharedInstance<RunDialog>::get("RunDialog");
}

void RunDialog::setShell(Shell shell)
{
    m_shell = std::move(shell);
}

QLineEdit* RunDialog::field() const
{
    return m_panel->field();
}

QString RunDialog::note() const
{
    return m_panel->note()->text();
}

void RunDialog::setNote(const QString& text)
{
    m_panel->note()->setText(text);
    if (m_panel->isVisible()) {
        place();
    }
}

void RunDialog::close()
{
    m_panel->hide();
}

void RunDialog::toggle()
{
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    if (m_shell.closeStartMenu) {
        m_shell.closeStartMenu();
    }
    const QStringList past = history();
    field()->setText(past.isEmpty() ? QString() : past.first());
    setNote({});
    m_historyIndex = -1;
    place();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    field()->setFocus();
    field()->selectAll();
}

void RunDialog::place()
{
    Rect screenFrame;
    Rect barFrame;
    const std::optional<Rect> barScreen = m_shell.screenFrame ? m_shell.screenFrame() : std::nullopt;
    const std::optional<Rect> bar = m_shell.barFrame ? m_shell.barFrame() : std::nullopt;
    if (barScreen && bar) {
        screenFrame = *barScreen;
        barFrame = *bar;
    } else {
        const QList<ScreenInfo> screens = m_ports.screens ? m_ports.screens->screens() : QList<ScreenInfo>();
        screenFrame = screens.isEmpty() ? Rect() : screens.first().frame;
        barFrame = Rect(screenFrame.minX(), screenFrame.minY(), screenFrame.size.width, barHeight());
    }
    // The same corner as the Start menu's. Larger fonts can make the panel taller than its
    // designed size: it then grows away from the bar, never over it.
    // A wrapped note makes it taller at its width.
    const QSize least = m_panel->minimumSizeHint();
    const double width = qMax(panelSize.width, double(least.width()));
    QLayout* layout = m_panel->layout();
    if (layout) {
        // The new note's lines are counted on a layout that knows of them.
        layout->invalidate();
        layout->activate();
    }
    const int tall = layout ? layout->totalHeightForWidth(int(width)) : -1;
    const Size size { width, qMax(panelSize.height, double(qMax(least.height(), tall))) };
    m_panel->setGeometry(
        toQtRect(StartController::placement(screenFrame, barFrame, Settings::barTop(), size)));
}

bool RunDialog::handleKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        run(field()->text());
        return true;
    case Qt::Key_Escape:
        m_panel->hide();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QStringList past = history();
        if (past.isEmpty()) {
            return true;
        }
        m_historyIndex = std::clamp(m_historyIndex + (qtKey == Qt::Key_Up ? 1 : -1), 0, int(past.size()) - 1);
        field()->setText(past[m_historyIndex]);
        return true;
    }
    default:
        return false;
    }
}

bool RunDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: while the panel is being destroyed its field still sends events here.
    if (event->type() == QEvent::KeyPress && watched == field()) {
        auto* key = static_cast<QKeyEvent*>(event);
        return handleKey(key->key());
    }
    return QObject::eventFilter(watched, event);
}

void RunDialog::run(const QString& text)
{
    const QString t = trimmed(text);
    if (t.isEmpty()) {
        return;
    }
    m_foundButNotOpened = false;
    if (!open(t)) {
        // A folder or file that is there but that nothing could open is not a typing mistake.
        setNote(m_foundButNotOpened
                ? LF(QStringLiteral("Can't open “%@”: no program to open it is installed (xdg-open)."), t)
                : LF(QStringLiteral("Can't find “%@”. Check the name and try again."), t));
        if (m_shell.beep) {
            m_shell.beep();
        } else {
            QApplication::beep();
        }
        return;
    }
    remember(t);
    m_panel->hide();
}

// The rules in order; the first that applies decides.
bool RunDialog::open(const QString& t)
{
    const QString key = t.toLower();
    if (key == QLatin1String("taskmgr")) {
        if (m_shell.openTaskManager) {
            m_shell.openTaskManager();
        } else {
            TaskManager::shared().show();
        }
        return true;
    }
    for (const Alias& alias : aliases()) {
        if (alias.name == key) {
            return openAlias(alias);
        }
    }
    if (t.startsWith(u'/') || t.startsWith(u'~')) {
        return openPath(expandTilde(t));
    }
    if (key.startsWith(QLatin1String("http://")) || key.startsWith(QLatin1String("https://"))) {
        const QUrl address(t, QUrl::StrictMode);
        if (address.isValid() && !address.host().isEmpty()) {
            return openWeb(t);
        }
    }
    if (const std::optional<InstalledApp> app = matchApp(t)) {
        // A program that cannot be started at all is a failure, not a success that closes the
        // dialog; what it does once started is its own affair.
        return m_ports.catalogue->launch(app->path);
    }
    // A command line whose first word is a program: its words are its arguments, split as a shell
    // splits words, with no shell to read them.
    if (const QStringList words = shellWords(t);
        !words.isEmpty() && m_ports.files && m_ports.files->run(words)) {
        return true;
    }
    if (!t.contains(u' ') && t.contains(u'.')) {
        const QString address = QStringLiteral("https://") + t;
        const QUrl url(address, QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty() && openWeb(address);
    }
    return false;
}

bool RunDialog::openAlias(const Alias& alias)
{
    if (alias.folder) {
        return openPath(folder(*alias.folder));
    }
    const std::optional<QString> app = aliasApp(alias);
    return app && m_ports.catalogue->launch(*app);
}

bool RunDialog::openWeb(const QString& address)
{
    return m_ports.urls && m_ports.urls->openUrl(address);
}

bool RunDialog::openPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.exists()) {
        return false;
    }
    if (m_ports.catalogue && m_ports.catalogue->isApplication(path)) {
        return m_ports.catalogue->launch(path);
    }
    if (m_ports.files && m_ports.files->open(path)) {
        return true;
    }
    m_foundButNotOpened = true;
    return false;
}

QString RunDialog::folder(Folder f) const
{
    if (m_shell.folder) {
        return m_shell.folder(f);
    }
    switch (f) {
    case Folder::home:
        return QDir::homePath();
    // Not Qt's: it reads the user's folder names blocking, and waits for good on a FIFO there.
    case Folder::documents:
        return UserFolders::of(m_ports.userFolders, UserFolders::Kind::documents);
    case Folder::downloads:
        return UserFolders::of(m_ports.userFolders, UserFolders::Kind::downloads);
    case Folder::desktop:
        return UserFolders::of(m_ports.userFolders, UserFolders::Kind::desktop);
    case Folder::appData: // from the environment alone
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    return {};
}

// "~" and "~/..." are the home folder; "~name" is left as typed (and so is found nowhere).
QString RunDialog::expandTilde(const QString& path) const
{
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return folder(Folder::home) + path.mid(1);
    }
    return path;
}

std::optional<QString> RunDialog::aliasApp(const Alias& alias) const
{
    if (!m_ports.catalogue || alias.apps.isEmpty()) {
        return std::nullopt;
    }
    const QList<InstalledApp> installed = m_ports.catalogue->installedApplications();
    for (const QString& candidate : alias.apps) {
        for (const InstalledApp& app : installed) {
            if (fileStem(app.path).compare(candidate, Qt::CaseInsensitive) == 0) {
                return app.path;
            }
        }
    }
    return std::nullopt;
}

std::optional<InstalledApp> RunDialog::matchApp(const QString& text) const
{
    if (!m_ports.catalogue) {
        return std::nullopt;
    }
    const QList<InstalledApp> candidates
        = m_shell.apps ? m_shell.apps() : m_ports.catalogue->installedApplications();
    // A desktop entry's file name is an id ("debian-xterm"); its name ("XTerm") is what a user
    // types, as a Mac application's file name is its name.
    for (const InstalledApp& app : candidates) {
        if (fileStem(app.path).compare(text, Qt::CaseInsensitive) == 0
            || app.name.compare(text, Qt::CaseInsensitive) == 0) {
            return app;
        }
    }
    const QString lower = text.toLower();
    for (const InstalledApp& app : candidates) {
        if (fileStem(app.path).toLower().startsWith(lower) || app.name.toLower().startsWith(lower)) {
            return app;
        }
    }
    return std::nullopt;
}

QStringList RunDialog::history() const
{
    QStringList out;
    if (!m_ports.defaults) {
        return out;
    }
    const std::optional<plist::Value> stored = m_ports.defaults->object(historyKey);
    const std::optional<plist::Array> list = stored ? stored->asArray() : std::nullopt;
    if (!list) {
        return out;
    }
    for (const plist::Value& v : *list) {
        if (const std::optional<QString> s = v.asString(); s && !s->isEmpty()) {
            out.append(*s);
        }
        if (out.size() == historyLimit) {
            break;
        }
    }
    return out;
}

void RunDialog::remember(const QString& text)
{
    if (!m_ports.defaults) {
        return;
    }
    QStringList past = history();
    past.removeIf([&](const QString& s) { return s.compare(text, Qt::CaseInsensitive) == 0; });
    past.prepend(text);
    m_ports.defaults->set(historyKey, plist::Value(past.mid(0, historyLimit)));
}

const QList<RunDialog::Alias>& RunDialog::aliases()
{
    // Windows' command names for what this system has: the terminal, the settings, the calculator,
    // the text editor, the image viewer, the screenshot tool, the system information, the disk
    // utility and the log viewer, by the desktop entries of the common desktops (the Mac's names
    // last), and the user's folders.
    static const QStringList terminal { "org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole",
        "xfce4-terminal", "lxterminal", "mate-terminal", "terminator", "debian-xterm", "xterm", "Terminal" };
    static const QStringList settings { "org.gnome.Settings", "gnome-control-center", "systemsettings",
        "xfce-settings-manager", "lxqt-config", "mate-control-center", "System Settings" };
    static const QStringList calculator { "org.gnome.Calculator", "gnome-calculator", "org.kde.kcalc",
        "galculator", "mate-calc", "qalculate-gtk", "xcalc", "Calculator" };
    static const QStringList editor { "org.gnome.TextEditor", "org.gnome.gedit", "gedit", "org.kde.kwrite",
        "org.kde.kate", "org.xfce.mousepad", "mousepad", "pluma", "featherpad", "TextEdit" };
    static const QStringList viewer { "org.gnome.Loupe", "org.gnome.eog", "eog", "org.kde.gwenview",
        "org.xfce.ristretto", "ristretto", "gpicview", "Preview" };
    static const QStringList screenshot { "org.gnome.Screenshot", "org.flameshot.Flameshot",
        "xfce4-screenshooter", "org.kde.spectacle", "Screenshot" };
    static const QStringList systemInfo { "hardinfo", "org.gnome.hardinfo", "org.kde.kinfocenter",
        "kinfocenter", "System Information" };
    static const QStringList disks { "org.gnome.DiskUtility", "gnome-disks", "gparted",
        "org.kde.partitionmanager", "Disk Utility" };
    static const QStringList logs { "org.gnome.Logs", "gnome-logs", "org.kde.ksystemlog", "Console" };
    auto app = [](const char* name, const QStringList& apps) {
        return Alias { QString::fromUtf8(name), std::nullopt, apps };
    };
    auto place = [](const char* name, Folder f) { return Alias { QString::fromUtf8(name), f, {} }; };
    static const QList<Alias> list {
        app("cmd", terminal),
        app("powershell", terminal),
        app("terminal", terminal),
        app("control", settings),
        app("settings", settings),
        app("ms-settings:", settings),
        app("calc", calculator),
        app("notepad", editor),
        app("write", editor),
        app("wordpad", editor),
        app("mspaint", viewer),
        app("snippingtool", screenshot),
        app("msinfo32", systemInfo),
        app("diskmgmt.msc", disks),
        app("eventvwr", logs),
        place("explorer", Folder::home),
        place("documents", Folder::documents),
        place("downloads", Folder::downloads),
        place("desktop", Folder::desktop),
        place(".", Folder::home),
        place("appdata", Folder::appData),
    };
    return list;
}

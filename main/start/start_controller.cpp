/*
 * Runs the Start menu: a pop-up panel with a search field over one list of results, and the
 * controller that fills and drives it. Opening or typing leads to update(), which gathers the
 * sources, builds the rows and shows them at once; a file search then runs on a queue and appends
 * its section later, if its generation number is still current. The result list and the list
 * widget hold the same rows in the same order, so a row number serves for both. However the panel
 * hides, its hidden signal ends in closed(). Separate warm-up steps draw sample text before the
 * first search needs it.
 */
#include "main/start/start_controller.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/notification_center.h"
#include "main/core/settings.h"
#include "main/core/theme_symbol.h"
#include "main/core/tracking_hold.h"
#include "main/start/start_button.h"
#include "main/start/web_search.h"
#include "platform/port/app_catalogue.h"
#include "platform/port/clipboard.h"
#include "platform/port/file_actions.h"
#include "platform/port/file_search.h"
#include "platform/port/platform.h"
#include "platform/port/scheduler.h"
#include "platform/port/screens.h"
#include "platform/port/shell_windows.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names of files and folders searched for at most; the section keeps the first personal ones.
constexpr int kFileHits = 400;

// True only when there is a catalogue, so code that got true goes on to use
// platform().appCatalogue without testing it again.
bool isApplication(const QString& path)
{
    AppCatalogue* catalogue = hasPlatform() ? platform().appCatalogue : nullptr;
    return catalogue && catalogue->isApplication(path);
}

// The sources and the file section both take the home folder from here, so they agree on it even
// when the file search names another one than Qt does.
QString homeFolder()
{
    FileSearch* files = hasPlatform() ? platform().fileSearch : nullptr;
    return files ? files->home() : QDir::homePath();
}

// Tries in turn a symbol for rows that are no file, the application's own icon, then the icon for
// the kind of file. A row with neither symbol nor path gets an empty icon.
QIcon rowIcon(const StartResult& r)
{
    using Kind = StartResult::Kind;
    const char* symbol = r.kind == Kind::calc ? "accessories-calculator"
        : r.kind == Kind::web                 ? "web-browser"
        : r.kind == Kind::workspace           ? "preferences-system-windows"
                                              : nullptr;
    if (symbol) {
        return themeSymbol(QString::fromLatin1(symbol));
    }
    if (!r.url) {
        return {};
    }
    if (isApplication(*r.url)) {
        const QImage image = platform().appCatalogue->icon(*r.url);
        // An application without an image of its own falls through to the file icon below.
        if (!image.isNull()) {
            return QIcon(QPixmap::fromImage(image));
        }
    }
    // One icon per kind of file: asking the icon provider for every row costs a type lookup each.
    static QFileIconProvider provider;
    static QHash<QString, QIcon> byType;
    const QFileInfo info(*r.url);
    // Report.PDF and notes.pdf share the entry "pdf", and files without a suffix share the empty
    // one. A suffix cannot contain a slash, so "/" keeps folders apart from all of them.
    const QString type = info.isDir() ? QStringLiteral("/") : info.suffix().toLower();
    auto it = byType.find(type);
    if (it == byType.end()) {
        it = byType.insert(type, provider.icon(info));
    }
    return *it;
}

// fillStartRow writes these two roles and RowDelegate reads them; they carry what Qt's own item
// roles have no place for.
constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kHeaderRole = Qt::UserRole + 2;

// Draws a row: a header's name small and grey at the bottom; else a 22-point icon 10 points in, the
// title and, below it, the subtitle, both cut in the middle when too long. Painted rather than
// made of widgets, so that a keystroke's rows cost no widgets. Texts are drawn as plain text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared by all rows of the list, so both ways out of this method have to
        // restore it.
        painter->save();
        const QRect r = option.rect;
        const QString title = index.data(Qt::DisplayRole).toString();
        QFont font = option.font;
        if (index.data(kHeaderRole).toBool()) {
            font.setPointSizeF(10);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(kSecondary);
            const QRect text = r.adjusted(10, 0, -10, -3);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, title);
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_Selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(kSelection);
            painter->drawRoundedRect(r.adjusted(2, 1, -2, -1), 6, 6);
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // Centred in the row's height: in a 40-point row the icon starts (40 - 22) / 2 = 9 points
        // down.
        icon.paint(painter, QRect(r.x() + 10, r.y() + (r.height() - 22) / 2, 22, 22));
        const QString subtitle = index.data(kSubtitleRole).toString();
        // The 10-point margin, the 22-point icon and a 10-point gap put the text 42 points in.
        const int left = r.x() + 10 + 22 + 10;
        const int width = qMax(0, r.right() - 10 - left);
        font.setPointSizeF(13);
        const QFontMetrics titleMetrics(font);
        QFont small = option.font;
        small.setPointSizeF(10);
        const QFontMetrics smallMetrics(small);
        const int height = titleMetrics.height() + (subtitle.isEmpty() ? 0 : smallMetrics.height());
        // Title and subtitle are centred as one block, so a title without a subtitle sits in the
        // middle of its row.
        int y = r.y() + (r.height() - height) / 2;
        painter->setFont(font);
        painter->setPen(kPrimary);
        painter->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(title, Qt::ElideMiddle, width));
        if (!subtitle.isEmpty()) {
            y += titleMetrics.height();
            painter->setFont(small);
            painter->setPen(kSecondary);
            painter->drawText(QRect(left, y, width, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                smallMetrics.elidedText(subtitle, Qt::ElideMiddle, width));
        }
        painter->restore();
    }

    // Takes the height that fillStartRow set from the row's kind, rather than one worked out from
    // the text, so layout measures no fonts for these rows.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return index.data(Qt::SizeHintRole).isValid() ? index.data(Qt::SizeHintRole).toSize()
                                                      : QStyledItemDelegate::sizeHint(option, index);
    }

private:
    static inline const QColor kPrimary { 0xf2, 0xf2, 0xf2 };
    static inline const QColor kSecondary { 0xa0, 0xa0, 0xa8 };
    static inline const QColor kSelection { 0x2f, 0x5f, 0xb3 };
};

// Copies all that the delegate needs into the item, so painting never looks at the results. The
// warm-up list is filled by this method too and so draws the same kind of rows.
void fillStartRow(QListWidgetItem* item, const StartResult& r)
{
    item->setSizeHint(QSize(0, int(StartController::rowHeight(r))));
    // Headers are shown in capitals, but assistive tools get the title as it was written.
    item->setData(Qt::AccessibleTextRole, r.title);
    item->setData(Qt::DisplayRole, r.kind == StartResult::Kind::header ? r.title.toUpper() : r.title);
    item->setData(kSubtitleRole, r.subtitle);
    item->setData(kHeaderRole, r.kind == StartResult::Kind::header);
    if (r.selectable()) {
        item->setData(Qt::DecorationRole, rowIcon(r));
    } else {
        // Without flags a header can be neither selected nor enabled, which agrees with the
        // keyboard's stepping over it.
        item->setFlags(Qt::NoItemFlags);
    }
}

// What a search can show, in every font the rows use: the letters, digits and signs of a typed
// text, the quotes of the web row and the ellipsis of a text cut short. Glyphs missing from the
// font are looked for in the fallback fonts the first time they are drawn.
QString startSampleGlyphs()
{
    QString glyphs;
    // Runs over printable ASCII from "!" to "~", 94 characters; the space and the three
    // typographic signs are added after the loop.
    for (char16_t c = 0x21; c < 0x7f; ++c) {
        glyphs.append(QChar(c));
    }
    return glyphs + QStringLiteral(" “”…");
}

// Rows of each section of a sample search drawn to prepare the rows.
constexpr int kSampleRowsPerSection = 2;

} // namespace

// Being a Qt::Popup, the panel is hidden by Qt at a press outside it, without a call to the
// controller's close(). The controller learns of that through hidden().
StartPanel::StartPanel()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_search(new QLineEdit(this))
    , m_table(new QListWidget(this))
    , m_pin(new QPushButton(L(QStringLiteral("Pin a folder or app…")), this))
    , m_power(new QPushButton(this))
{
    setObjectName(QStringLiteral("startPanel"));
    setStyleSheet(QStringLiteral("#startPanel { background: #1f1f23; border: 1px solid #3a3a40; }"
                                 "QListWidget { background: transparent; border: none; }"
                                 "QPushButton { color: #f2f2f2; }"));
    m_search->setPlaceholderText(L(QStringLiteral("Search apps and files")));
    QFont font = m_search->font();
    font.setPointSizeF(15);
    m_search->setFont(font);
    m_search->setFixedHeight(30);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list and both buttons refuse focus so that the keyboard stays with the search field,
    // where the controller's event filter handles the arrows, Return and Escape.
    m_table->setFocusPolicy(Qt::NoFocus);
    // Only under this policy does the list send the signal that opens the row menu.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setItemDelegate(new RowDelegate(m_table));
    setSymbols();
    // Made with the bar, before its first frame, which goes without the icon theme.
    m_themeObserver = NotificationCenter::shared().observe(themeLooksReleased, [this] { setSymbols(); });
    m_pin->setFlat(true);
    m_pin->setFocusPolicy(Qt::NoFocus);
    m_power->setAccessibleName(QStringLiteral("Power"));
    m_power->setToolTip(L(QStringLiteral("Lock, sleep, restart, shut down")));
    m_power->setFlat(true);
    m_power->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 12);
    layout->setSpacing(0);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    layout->addSpacing(10);
    auto* tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(6, 0, 6, 0);
    tableRow->addWidget(m_table);
    layout->addLayout(tableRow, 1);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 0, 14, 0);
    buttons->addWidget(m_pin);
    buttons->addStretch(1);
    buttons->addWidget(m_power);
    layout->addLayout(buttons);
    resize(int(StartController::panelSize.width), int(StartController::panelSize.height));
}

StartPanel::~StartPanel()
{
    // The observer's function holds this panel's pointer, so it must not outlive the panel.
    NotificationCenter::shared().removeObserver(m_themeObserver);
}

void StartPanel::setSymbols()
{
    m_pin->setIcon(themeSymbol(QStringLiteral("view-pin")));
    m_power->setIcon(themeSymbol(QStringLiteral("system-shutdown")));
}

void StartPanel::hideEvent(QHideEvent* event)
{
    // The signal goes out on every hide, whether by a press outside, by close() or otherwise. The
    // controller's clean-up depends on it.
    QWidget::hideEvent(event);
    Q_EMIT hidden();
}

// Wires the panel to the controller. The functions in the bar are looked up when they are needed,
// and an empty one makes its action do nothing.
StartController::StartController(QObject* owner, StartBar bar)
    : QObject(owner)
    , m_bar(std::move(bar))
    , m_panel(std::make_unique<StartPanel>())
{
    connect(m_panel->pinButton(), &QPushButton::clicked, this, [this] {
        if (m_bar.pinFolder) {
            m_bar.pinFolder();
        }
    });
    connect(m_panel->powerButton(), &QPushButton::clicked, this, &StartController::powerClicked);
    // A default that can be replaced or emptied; open() tests it before each call.
    cannotOpen = [](const QString& what) {
        const QString text
            = LF(QStringLiteral(
                     "Can't open “%@”: no program to open it is installed (xdg-open, gio or exo-open)."),
                what);
        auto* box = new QMessageBox(QMessageBox::Warning, L(QStringLiteral("Start")), text);
        box->setObjectName(QStringLiteral("cannotOpen"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the box has to live on the heap and delete itself when
        // closed.
        box->open();
    };
    connect(m_panel.get(), &StartPanel::hidden, this, &StartController::closed);
    // Typing, not text the program sets, rebuilds the rows.
    connect(search(), &QLineEdit::textEdited, this, &StartController::update);
    // The filter sees a key before the field does, which is how the arrows move the selection
    // while typing goes on.
    search()->installEventFilter(this);
    connect(table(), &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { open(table()->row(item)); });
    connect(table(), &QListWidget::customContextMenuRequested, this, &StartController::showRowMenu);
}

StartController::~StartController()
{
    // The panel's children go before the panel's own part: a filter left on the search field would
    // be asked about their destruction through a half-destroyed panel.
    if (m_panel) {
        search()->removeEventFilter(this);
    }
    // Still set after the first frame too; removing a filter that is already gone does nothing.
    if (m_firstFrameOf) {
        m_firstFrameOf->removeEventFilter(this);
    }
}

QLineEdit* StartController::search() const
{
    return m_panel->searchField();
}

QListWidget* StartController::table() const
{
    return m_panel->table();
}

// Coordinates grow upwards, so a bottom bar has the panel at larger y. On a 1920 by 1080 screen
// with a 48-high bottom bar, a panel of 420 by 600 goes to x 8, y 54, with 1020 of room. With the
// bar on top its minY is 1032 and the panel's y is 1032 - 6 - 600 = 426.
Rect StartController::placement(const Rect& screenFrame, const Rect& barFrame, bool barTop, const Size& size)
{
    const double x = screenFrame.minX() + 8;
    const double width = std::max(0.0, std::min(size.width, screenFrame.maxX() - 8 - x));
    const double room = barTop ? barFrame.minY() - 6 - (screenFrame.minY() + 6)
                               : screenFrame.maxY() - 6 - (barFrame.maxY() + 6);
    // A panel taller than the room is shortened, and the outer maximum stops a tiny screen from
    // giving a negative height.
    const double height = std::max(0.0, std::min(size.height, room));
    const double y = barTop ? barFrame.minY() - 6 - height : barFrame.maxY() + 6;
    return Rect(x, y, width, height);
}

void StartController::toggle()
{
    Scheduler& scheduler = *platform().scheduler;
    if (m_panel->isVisible()) {
        close();
        return;
    }
    // Pressing the Start button while the menu is open already hides the pop-up, and the click
    // then arrives here with the panel hidden. Without this pause the same click would open it
    // again.
    if (scheduler.now() - lastClosed < reopenGuard) {
        return;
    }
    Rect screenFrame;
    Rect barFrame;
    // The two frames are used only as a pair. Otherwise the panel stands over a bar-high strip at
    // the bottom of the first screen, or over an empty rectangle when there is no screen.
    if (m_bar.screenFrame && m_bar.barFrame) {
        screenFrame = m_bar.screenFrame();
        barFrame = m_bar.barFrame();
    } else {
        const QList<ScreenInfo> screens = platform().screens->screens();
        screenFrame = screens.isEmpty() ? Rect() : screens.first().frame;
        barFrame = Rect(screenFrame.minX(), screenFrame.minY(), screenFrame.size.width, barHeight());
    }
    m_panel->setGeometry(toQtRect(placement(screenFrame, barFrame, Settings::barTop(), panelSize)));
    // Clearing from code does not send textEdited, so the rows have to be rebuilt by hand. Both
    // happen before show(), which lets the first frame carry the right rows.
    search()->clear();
    update();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    search()->setFocus();
    if (!m_keysPrimed) {
        // The panel's next paint starts primeKeys(). Once the keys are primed no later opening
        // installs this filter.
        m_panel->installEventFilter(this);
    }
}

void StartController::close()
{
    if (m_panel && m_panel->isVisible()) {
        // hide() leads through hideEvent() and hidden() to closed(), so calling closed() here as
        // well would run it twice.
        m_panel->hide(); // the rest follows from hidden()
        return;
    }
    closed();
}

// The end of every closing: a file search still running loses its right to add rows, and the time
// starts the reopen pause that toggle() checks.
void StartController::closed()
{
    dropQuery();
    lastClosed = platform().scheduler->now();
}

QStringList StartController::pinned() const
{
    return m_bar.pins ? m_bar.pins() : QStringList {};
}

// With a query, only the apps, home folder, calculator and web settings are needed, so the pins,
// recent files and workspaces are not read on each keystroke.
StartSources StartController::sources(bool emptyText)
{
    StartSources s;
    if (m_bar.apps) {
        s.apps = m_bar.apps();
    }
    s.home = homeFolder();
    s.calculator = Settings::calculator();
    s.webSearch = Settings::startWebSearch();
    s.engineName = WebSearch::engine().name;
    if (!emptyText) {
        return s;
    }
    for (const QString& path : Settings::startPins()) {
        // A pin whose target is gone is left out of the rows but stays in the settings, so it
        // returns when the target does.
        if (QFileInfo::exists(path) || isApplication(path)) {
            s.startPins.append(path);
        }
    }
    s.pins = pinned();
    s.showRecent = Settings::startRecent();
    if (s.showRecent) {
        // Set only while recentFound() rebuilds the rows; at other times the list is asked for,
        // which may bring a later answer.
        if (m_freshRecent) {
            s.recent = *m_freshRecent;
        } else {
            s.recent = RecentFiles::list(this, [this](const QStringList& found) { recentFound(found); });
        }
    }
    s.showWorkspaces = Settings::workspaces();
    if (s.showWorkspaces) {
        s.workspaces = Workspaces::all();
    }
    return s;
}

// The search for recent files answered after the menu was built from the last answer: the open
// menu, still without a query, shows the new one. Its rebuild asks no search of its own, so that
// answers cannot chain.
void StartController::recentFound(const QStringList& found)
{
    // An answer that comes after the menu closed or a query was typed has no rows to change.
    if (!m_panel || !m_panel->isVisible() || !StartResults::trimmed(search()->text()).isEmpty()) {
        return;
    }
    m_freshRecent = found;
    update();
    // Dropped straight after the rebuild, so the next opening asks again instead of showing this
    // answer for good.
    m_freshRecent.reset();
}

// Rebuilds everything for the text now in the field. The old query is dropped before the new rows
// exist, since its late answer would otherwise be appended to them.
void StartController::update()
{
    const QString text = StartResults::trimmed(search()->text());
    dropQuery();
    m_results = StartResults::build(text, sources(text.isEmpty()));
    reload();
    selectFirst();
    if (!text.isEmpty()) {
        startFileSearch(text);
    }
}

void StartController::appsChanged()
{
    // A hidden panel needs nothing, as toggle() rebuilds the rows before showing it.
    if (m_panel->isVisible()) {
        update();
    }
}

// Looks names up on a queue of its own and posts the paths back. The queued part works on copies
// and leaves the controller alone; only the posted part touches it, after checking that it still
// exists.
void StartController::startFileSearch(const QString& text)
{
    FileSearch* files = platform().fileSearch;
    if (!files) {
        return;
    }
    Scheduler* scheduler = platform().scheduler;
    // Made at the first search and kept. Being serial, it runs a superseded search to its end
    // before the next one, and the generation check then discards the old answer.
    if (!m_files) {
        m_files = scheduler->serialQueue(
            QStringLiteral("malvory.start.files"), Scheduler::Priority::UserInitiated);
    }
    m_searching = true;
    // Counting from 0, typing "a" drops to 1 and searches as 2; typing "ab" drops to 3 and
    // searches as 4. The answer numbered 2 then no longer matches.
    const quint64 generation = ++m_generation;
    QPointer<StartController> self(this);
    m_files->async([files, scheduler, text, generation, self] {
        QStringList paths;
        for (const FoundFile& f : files->byName(text, kFileHits)) {
            paths.append(f.path);
        }
        scheduler->post([self, generation, paths] {
            if (self) {
                self->filesFound(generation, paths);
            }
        });
    });
}

void StartController::filesFound(quint64 generation, const QStringList& paths)
{
    // An answer for a text that has changed since, or a search that was dropped, shows nothing.
    if (generation != m_generation || !m_searching) {
        return;
    }
    m_searching = false;
    const QList<StartResult> rows = StartResults::fileSection(paths, homeFolder());
    if (rows.isEmpty()) {
        return;
    }
    const int selected = selectedRow();
    // With 5 rows shown and 3 found, the results grow to 8 and reload(5) adds rows 5 to 7. The
    // rows above keep their numbers, so the selection taken before is still right after it.
    const qsizetype shown = m_results.size();
    m_results.append(rows);
    reload(shown);
    // Nothing is selected when no earlier row could be, and then the first file found becomes what
    // Return opens.
    if (selected < 0) {
        selectFirst();
    } else {
        select(selected);
    }
}

void StartController::dropQuery()
{
    m_searching = false;
    // Raising the number makes an answer already on its way stale, even if a new search starts
    // before it arrives.
    ++m_generation;
}

// The list and the warm-up both take their heights from here. They have to leave room for the
// fonts RowDelegate draws with: a second line needs the taller row.
double StartController::rowHeight(const StartResult& r)
{
    if (r.kind == StartResult::Kind::header) {
        return 24;
    }
    return r.subtitle.isEmpty() ? 32 : 40;
}

// From 0 it replaces the list; from a later row it only appends, which is right only when the list
// already holds exactly the rows before it.
void StartController::reload(qsizetype from)
{
    QListWidget* list = table();
    if (from == 0) {
        list->clear();
    }
    for (const StartResult& r : m_results.mid(from)) {
        // An item made with the list as its parent adds itself at the end and belongs to the list.
        fillStartRow(new QListWidgetItem(list), r);
    }
}

int StartController::selectedRow() const
{
    const QList<QListWidgetItem*> selected = table()->selectedItems();
    return selected.isEmpty() ? -1 : table()->row(selected.first());
}

// A number outside the list is ignored and leaves the selection as it was.
void StartController::select(int row)
{
    QListWidget* list = table();
    if (row < 0 || row >= list->count()) {
        return;
    }
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    // The first selectable row keeps the headers above it in view: scrolled to alone, in a list
    // not yet laid out at its shown size, it would push them out of the top.
    if (StartResults::nextSelectable(m_results, -1, 1) == row) {
        list->scrollToTop();
    } else {
        list->scrollToItem(list->item(row));
    }
}

void StartController::selectFirst()
{
    if (const std::optional<int> first = StartResults::nextSelectable(m_results, -1, 1)) {
        select(*first);
    }
}

// Headers are stepped over by nextSelectable(). When it finds no further row, the selection stays
// where it is.
void StartController::move(int step)
{
    if (const std::optional<int> next = StartResults::nextSelectable(m_results, selectedRow(), step)) {
        select(*next);
    }
}

void StartController::open(int row)
{
    // Return with nothing selected arrives here as row -1 and does nothing.
    if (row < 0 || row >= m_results.size()) {
        return;
    }
    // A copy, because a rebuild of the results while the action runs would leave a reference
    // dangling.
    const StartResult r = m_results[row];
    switch (r.kind) {
    case StartResult::Kind::workspace: {
        close();
        // The row carries only the name, so the workspace is looked up again. The first with that
        // name opens, and one deleted meanwhile opens nothing.
        for (const Workspaces::Workspace& ws : Workspaces::all()) {
            if (ws.name == r.title) {
                Workspaces::open(ws);
                break;
            }
        }
        return;
    }
    case StartResult::Kind::web: {
        // What is searched for is the field's text, not the row's title, and it is read before the
        // panel closes.
        const QString text = StartResults::trimmed(search()->text());
        close();
        if (!WebSearch::open(text) && cannotOpen) {
            cannotOpen(text);
        }
        return;
    }
    case StartResult::Kind::calc:
        if (Clipboard* clipboard = platform().clipboard) {
            clipboard->writeText(r.copied);
        }
        close();
        return;
    default:
        break;
    }
    // A header ends here, and the panel stays open.
    if (!r.url) {
        return;
    }
    close();
    if (isApplication(*r.url)) {
        platform().appCatalogue->launch(*r.url);
    } else if (FileActions* files = platform().fileActions; files && !files->open(*r.url) && cannotOpen) {
        // A path that ends in a slash, such as /home/ann/, has an empty file name, so the message
        // then shows the whole path.
        cannotOpen(QFileInfo(*r.url).fileName().isEmpty() ? *r.url : QFileInfo(*r.url).fileName());
    }
}

// The result goes back through the event filter: true keeps the key from the search field, false
// lets the field type it.
bool StartController::handleKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Down:
        move(+1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        open(selectedRow());
        return true;
    case Qt::Key_Escape:
        // The first Escape empties a typed query and brings back the opening rows; the next one,
        // with the field empty, closes the panel.
        if (!search()->text().isEmpty()) {
            search()->clear();
            update();
        } else {
            close();
        }
        return true;
    default:
        return false;
    }
}

void StartController::prepareAfterFirstFrame(QWidget* window)
{
    if (!window || prepared()) {
        return;
    }
    // Besides naming the window to watch, this pointer tells prepareStep() to post its own next
    // step.
    m_firstFrameOf = window;
    window->installEventFilter(this);
}

// Runs the steps that are left without waiting for the event loop. A step already posted finds the
// counter moved on and returns.
void StartController::prepare()
{
    for (int step = m_preparedSteps; step < kPrepareSteps; ++step) {
        prepareStep(step);
    }
}

void StartController::prepareStep(int step)
{
    // Steps run in order and once each: a call for a step already done, or one too early, is
    // ignored.
    if (step != m_preparedSteps) {
        return;
    }
    ++m_preparedSteps;
    // Glyphs are prepared for one pixel size, so the samples are drawn at the panel's scale; at
    // ratio 2 a 40-point strip is 80 pixels high.
    const qreal ratio = m_panel->devicePixelRatioF();
    if (step == 0) {
        // A list of its own, never shown, with a few rows of each section of a sample search (their
        // icons and symbols included) and rows of every glyph: drawing it lays out and draws what a
        // search's rows need; the panel's own rows stay untouched.
        QList<StartResult> rows;
        int inSection = 0;
        // Asking as for a typed text keeps the recent files from being searched here. A header
        // sets the count to 0 and passes, the next two rows count 1 and 2 and pass, and the rest
        // of the section is skipped.
        for (const StartResult& r : StartResults::build(QStringLiteral("a"), sources(false))) {
            inSection = r.kind == StartResult::Kind::header ? 0 : inSection + 1;
            if (inSection <= kSampleRowsPerSection) {
                rows.append(r);
            }
        }
        const QString glyphs = startSampleGlyphs();
        rows.append({ StartResult::Kind::header, glyphs, {}, std::nullopt, {} });
        rows.append({ StartResult::Kind::calc, glyphs, glyphs, std::nullopt, {} });
        rows.append({ StartResult::Kind::web, glyphs, {}, std::nullopt, {} });
        QListWidget list;
        // The same style sheet, font and delegate as the real list, since glyphs drawn in another
        // font would not help the first search.
        list.setStyleSheet(m_panel->styleSheet());
        list.setFont(table()->font());
        list.setItemDelegate(new RowDelegate(&list));
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (const StartResult& r : rows) {
            fillStartRow(new QListWidgetItem(&list), r);
        }
        const QSize size(int(panelSize.width), int(panelSize.height));
        list.resize(size);
        list.setCurrentRow(int(rows.size()) - 1);
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        list.render(&image);
    } else {
        // Each font's glyphs are drawn at every quarter of a pixel: a glyph is rasterised once per
        // position within a pixel, and a typed text's glyphs fall on any of them.
        QFont font = table()->font();
        // One font a step: the search field's, then the header's, the title's and the subtitle's.
        // The sizes and weights must match RowDelegate::paint(), or the warm-up prepares glyphs
        // that no row uses.
        switch (step) {
        case 1:
            font = search()->font();
            break;
        case 2:
            font.setPointSizeF(10);
            font.setWeight(QFont::DemiBold);
            break;
        case 3:
            font.setPointSizeF(13);
            break;
        default:
            font.setPointSizeF(10);
            break;
        }
        QImage image(QSize(int(panelSize.width), 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        const QString glyphs = startSampleGlyphs();
        // Draws at x 0, 0.25, 0.5 and 0.75.
        for (int quarter = 0; quarter < 4; ++quarter) {
            painter.drawText(QPointF(quarter / 4.0, 20), glyphs);
        }
    }
    if (step + 1 < kPrepareSteps && m_firstFrameOf) {
        // One step per turn of the event loop, so that an input event in between waits for one
        // step only.
        QPointer<StartController> self(this);
        platform().scheduler->post([self, step] {
            if (self) {
                self->prepareStep(step + 1);
            }
        });
    }
}

void StartController::primeKeys()
{
    ShellWindows* shell = platform().shellWindows;
    // If the panel was hidden before this ran, or the shell could not send the key, the flag stays
    // false and the next opening tries again.
    if (m_keysPrimed || !shell || !m_panel->isVisible()) {
        return;
    }
    // The first key press loads the compose table, some milliseconds the first search would
    // otherwise wait for. Sent once the panel has drawn, so its first frame does not wait either.
    m_keysPrimed = shell->primeKeys(quintptr(m_panel->winId()));
}

// Watches three things: the first paint of the bar's window, the panel's paint after opening, and
// key presses in the search field. Both paint filters remove themselves, so each starts its work
// once per installation.
bool StartController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_firstFrameOf) {
        // After the frame being drawn now: the warm-up never delays the bar's first frame.
        watched->removeEventFilter(this);
        QPointer<StartController> self(this);
        platform().scheduler->post([self] {
            if (self) {
                self->prepareStep(0);
            }
        });
        // The paint itself must still reach the window, so it is not reported as handled.
        return false;
    }
    if (event->type() == QEvent::Paint && watched == m_panel.get()) {
        watched->removeEventFilter(this);
        QPointer<StartController> self(this);
        platform().scheduler->post([self] {
            if (self) {
                self->primeKeys();
            }
        });
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == search()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries the keypad modifier and has to count as a plain key. With
        // Shift, Ctrl or Alt held, the key is left to the field for selecting and editing text.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            return handleKey(key->key());
        }
    }
    return QObject::eventFilter(watched, event);
}

// Rows without a path, such as headers and sums, have no menu. An empty list tells showRowMenu()
// to show none.
QList<StartController::RowMenuItem> StartController::rowMenu(int row) const
{
    if (row < 0 || row >= m_results.size() || !m_results[row].url) {
        return {};
    }
    const QString path = *m_results[row].url;
    QList<RowMenuItem> items;
    // The taskbar takes folders and applications only, while the Start pin below is offered for
    // plain files as well.
    if (QFileInfo(path).isDir() || isApplication(path)) {
        items.append({ pinned().contains(path) ? L(QStringLiteral("Unpin from taskbar"))
                                               : L(QStringLiteral("Pin to taskbar")),
            RowAction::togglePin });
    }
    items.append({ Settings::startPins().contains(path) ? L(QStringLiteral("Unpin from Start"))
                                                        : L(QStringLiteral("Pin to Start")),
        RowAction::toggleStartPin });
    // A strings-table key, in the design's words; Linux.strings gives this desktop's.
    items.append({ L(QStringLiteral("Show in Finder")), RowAction::reveal });
    return items;
}

// Works on a path rather than a row number, because the rows may be rebuilt between opening the
// menu and choosing from it.
void StartController::act(RowAction action, const QString& path)
{
    switch (action) {
    case RowAction::togglePin:
        if (m_bar.togglePin) {
            m_bar.togglePin(path);
        }
        if (m_bar.reloadPins) {
            m_bar.reloadPins();
        }
        // Rebuilds after the pins have been reloaded, so the rows show the new state while the
        // panel stays open.
        update();
        break;
    case RowAction::toggleStartPin: {
        QStringList pins = Settings::startPins();
        // Unpinning takes out every copy of the path; a new pin goes to the end of the list.
        if (pins.contains(path)) {
            pins.removeAll(path);
        } else {
            pins.append(path);
        }
        Settings::setStartPins(pins);
        update();
        break;
    }
    case RowAction::reveal:
        close();
        if (FileActions* files = platform().fileActions) {
            files->reveal(path);
        }
        break;
    }
}

void StartController::showRowMenu(const QPoint& at)
{
    // Below the last row the index is invalid and its row is -1, for which rowMenu() returns
    // nothing.
    const int row = table()->indexAt(at).row();
    const QList<RowMenuItem> items = rowMenu(row);
    if (items.isEmpty()) {
        return;
    }
    // Items exist only for a row with a path, so the path can be read here. It is copied before
    // the menu opens.
    const QString path = *m_results[row].url;
    QMenu menu(m_panel.get());
    for (const RowMenuItem& item : items) {
        QAction* action = menu.addAction(item.title);
        connect(action, &QAction::triggered, this, [this, a = item.action, path] { act(a, path); });
    }
    // exec() returns only when the menu has closed, so the menu can live on the stack. The
    // position is relative to the list's viewport, not to the list itself.
    menu.exec(table()->viewport()->mapToGlobal(at));
}

void StartController::powerClicked()
{
    // Parented to the panel and made anew for each click, then shown at the button instead of at
    // the pointer.
    if (QMenu* menu = StartButton::powerMenu(m_panel.get())) {
        showButtonMenu(menu, m_panel->powerButton());
    }
}

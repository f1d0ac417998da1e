/*
 * Turns a process listing into one row for each regular application and shows the rows in a table
 * window. A refresh reads the running applications, lists and sums the processes on a serial
 * queue, then posts the rows back to apply(), which stores them and emits rowsChanged; the
 * window's fill() redraws on that signal. The selection is kept as a process identifier, so its
 * row is worked out afresh after each listing. Blocks that may outlive the manager test m_alive
 * before they use it. show() starts the repeating timer and windowClosed() stops it.
 */
#include "main/start/task_manager.h"
#include "main/core/shared_instance.h"

#include "main/core/bar_helpers.h"
#include "main/core/localization.h"
#include "main/core/settings.h"
#include "main/input/key_focus.h"
#include "platform/port/platform.h"
#include "platform/port/process_lister.h"
#include "platform/port/system_links.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One process's figures, or a running sum over a tree. The memory field holds the lister's rss
// column as it comes; listing() divides it by 1024 for the megabytes of a Row.
struct Usage {
    double cpu = 0;
    double kilobytes = 0;
};

// The lister's lines: the figures of each process and the children of each parent.
struct ProcessTable {
    QHash<qint32, Usage> usage;
    QHash<qint32, QList<qint32>> children;

    // Takes lines of four fields in the order of TaskManager::columns and skips the rest. The line
    // "501 1 12.5 20480" stores 12.5 and 20480 for process 501 and adds 501 to the children of 1.
    static ProcessTable parse(const QByteArray& output)
    {
        ProcessTable t;
        const QString text = QString::fromUtf8(output);
        for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
            const QList<QStringView> fields = line.split(u' ', Qt::SkipEmptyParts);
            if (fields.size() != 4) {
                continue;
            }
            bool pidOk = false, ppidOk = false, cpuOk = false, rssOk = false;
            const qint32 pid = fields[0].toInt(&pidOk, 10);
            const qint32 ppid = fields[1].toInt(&ppidOk, 10);
            const double cpu = fields[2].toDouble(&cpuOk);
            const double rss = fields[3].toDouble(&rssOk);
            // "nan" and "inf" read as numbers but are no figures.
            if (!pidOk || !ppidOk || !cpuOk || !rssOk || !std::isfinite(cpu) || !std::isfinite(rss)) {
                continue;
            }
            // The first line of a process decides its parent; a later one replaces its figures but
            // does not list it under a second parent. A process that names itself as parent is
            // linked nowhere.
            const bool seen = t.usage.contains(pid);
            t.usage.insert(pid, { cpu, rss });
            if (!seen && pid != ppid) {
                t.children[ppid].append(pid);
            }
        }
        return t;
    }

    // The process's own figures and those of its descendants down to depth generations below it.
    // A process is counted once however often the listing names it under one tree: a process listed
    // as its own parent, or two that name each other, would otherwise be summed again and again.
    void total(qint32 pid, int depth, QSet<qint32>& counted, Usage& sum) const
    {
        if (counted.contains(pid)) {
            return;
        }
        counted.insert(pid);
        // A process without a line, such as one that ended before the listing, adds zeros.
        const Usage own = usage.value(pid);
        sum.cpu += own.cpu;
        sum.kilobytes += own.kilobytes;
        // The starting process has depth 0, so with a treeDepth of 6 the sixth generation below it
        // is still added and the seventh is not.
        if (depth >= TaskManager::treeDepth) {
            return;
        }
        for (qint32 child : children.value(pid)) {
            total(child, depth + 1, counted, sum);
        }
    }
};

} // namespace

// The window: the table, the footer and the three buttons. It shows the manager's rows and
// forwards the user's choices to it.
class TaskManagerWindow : public QWidget {
public:
    // Made without a Qt parent; the manager deletes it in its own destructor and has to outlive
    // it, since fill() and the buttons use the manager.
    explicit TaskManagerWindow(TaskManager* manager)
        : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
        , m_manager(manager)
        , m_table(new QTableWidget(0, 3, this))
        , m_footer(new QLabel(this))
    {
        setWindowTitle(L(QStringLiteral("Task Manager")));
        // Closing hides the window and keeps it, so that show() can bring the same one back.
        setAttribute(Qt::WA_DeleteOnClose, false);
        resize(520, 460);
        m_table->setHorizontalHeaderLabels(
            { L(QStringLiteral("App")), QStringLiteral("CPU"), L(QStringLiteral("Memory")) });
        m_table->setColumnWidth(0, 280);
        m_table->setColumnWidth(1, 80);
        m_table->setColumnWidth(2, 100);
        m_table->horizontalHeader()->setStretchLastSection(true);
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setDefaultSectionSize(26);
        m_table->setAlternatingRowColors(true);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setIconSize(QSize(18, 18));
        m_table->setWordWrap(false);
        m_table->setTextElideMode(Qt::ElideRight);
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // fill() clears and restores the selection itself. Without the m_filling test its clearing
        // would arrive here as select(-1) and make the manager forget the user's choice at a
        // refresh.
        connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
            if (!m_filling) {
                const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
                m_manager->select(chosen.isEmpty() ? -1 : chosen.first()->row());
            }
        });

        QFont small = m_footer->font();
        small.setPointSizeF(11);
        m_footer->setFont(small);
        m_footer->setForegroundRole(QPalette::PlaceholderText);
        m_footer->setTextFormat(Qt::PlainText);

        m_monitor = new QPushButton(L(QStringLiteral("Open Activity Monitor")), this);
        m_monitor->setFlat(true);
        auto* force = new QPushButton(L(QStringLiteral("Force quit")), this);
        auto* end = new QPushButton(L(QStringLiteral("End task")), this);
        connect(m_monitor, &QPushButton::clicked, manager, &TaskManager::openActivityMonitor);
        connect(force, &QPushButton::clicked, manager, &TaskManager::forceQuit);
        connect(end, &QPushButton::clicked, manager, &TaskManager::endTask);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 10);
        layout->setSpacing(10);
        layout->addWidget(m_table, 1);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(m_footer);
        row->addStretch(1);
        row->addWidget(m_monitor);
        row->addWidget(force);
        row->addWidget(end);
        layout->addLayout(row);
        connect(manager, &TaskManager::rowsChanged, this, &TaskManagerWindow::fill);
    }

    QTableWidget* table() const { return m_table; }

    // Builds the table anew from the manager's rows: once from show() for a new window, then on
    // rowsChanged. m_filling stays true until the selection has been restored.
    void fill()
    {
        m_filling = true;
        m_monitor->setVisible(m_manager->canOpenActivityMonitor());
        const QList<TaskManager::Row>& rows = m_manager->rows();
        // The table owns its items: this deletes the old ones, and setItem() below hands it the
        // new ones.
        m_table->clearContents();
        m_table->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            const TaskManager::Row& r = rows[i];
            const QImage icon = r.app ? r.app->icon() : QImage();
            auto* name = new QTableWidgetItem(TaskManager::name(r));
            name->setIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
            auto* cpu = new QTableWidgetItem(TaskManager::cpuText(r.cpu));
            cpu->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Tested on the sum over the tree, so two processes at 45 each turn the cell red;
            // exactly 80 does not.
            if (r.cpu > 80) {
                cpu->setForeground(QColor(0xff, 0x3b, 0x30));
            }
            auto* mem = new QTableWidgetItem(TaskManager::memoryText(r.mem));
            mem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(i, 0, name);
            m_table->setItem(i, 1, cpu);
            m_table->setItem(i, 2, mem);
        }
        m_table->clearSelection();
        if (const int selected = m_manager->selectedRow(); selected >= 0) {
            m_table->selectRow(selected);
        }
        m_footer->setText(m_manager->footer());
        m_filling = false;
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        m_manager->windowClosed();
        QWidget::closeEvent(event);
    }

private:
    TaskManager* m_manager;
    QTableWidget* m_table;
    QLabel* m_footer;
    QPushButton* m_monitor = nullptr;
    bool m_filling = false;
};

TaskManager::Ports TaskManager::Ports::of(const Platform& p)
{
    return { p.workspace, p.processLister, p.scheduler, p.systemLinks };
}

TaskManager::TaskManager(Ports ports, QObject* parent)
    : QObject(parent)
    , m_ports(ports)
{
    // The queue runs one listing at a time, so the rows of an older listing are not posted after
    // those of a newer one. Without a scheduler there is no queue, and refresh() does nothing.
    if (m_ports.scheduler) {
        m_queue = m_ports.scheduler->serialQueue(
            QStringLiteral("malvory.taskmanager"), Scheduler::Priority::Utility);
    }
    ask = [this](const Question& q) {
        // The Task Manager stays above other windows: a parentless box would open behind it, unseen,
        // while its modality took every click. As the window's child it opens in front of it.
        QMessageBox box(window());
        if (window()) {
            box.setWindowModality(Qt::WindowModal);
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        }
        box.setWindowTitle(L(QStringLiteral("Force quit")));
        box.setIcon(QMessageBox::Warning);
        // The message holds an application's name, which must not be read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(q.message);
        box.setInformativeText(q.informative);
        QPushButton* confirm = box.addButton(q.confirm, QMessageBox::DestructiveRole);
        box.addButton(q.cancel, QMessageBox::RejectRole);
        box.exec();
        // Cancel, Escape or closing the box gives false.
        return box.clickedButton() == confirm;
    };
}

// m_alive turns false first, so a block still waiting in the scheduler finds the manager gone
// instead of using it.
TaskManager::~TaskManager()
{
    *m_alive = false;
    if (m_timer && m_ports.scheduler) {
        m_ports.scheduler->cancel(m_timer);
    }
    delete m_window;
}

TaskManager& TaskManager::shared()
{
    return SharedInstance<TaskManager>::get("TaskManager");
}

void TaskManager::openPreferred()
{
    TaskManager& tm = shared();
    if (!Settings::taskManager() && tm.canOpenActivityMonitor()) {
        tm.openActivityMonitor();
        return;
    }
    tm.show();
}

QWidget* TaskManager::window() const
{
    return m_window;
}

void TaskManager::show()
{
    if (!m_window) {
        m_window = new TaskManagerWindow(this);
        m_window->fill();
    }
    refresh();
    if (m_ports.scheduler) {
        // When the window is already open, a timer is running. Its identifier is about to be
        // overwritten, after which it could no longer be cancelled and two timers would refresh
        // side by side.
        if (m_timer) {
            m_ports.scheduler->cancel(m_timer);
        }
        std::weak_ptr<bool> alive = m_alive;
        m_timer = m_ports.scheduler->every(refreshInterval, 0, [this, alive] {
            if (alive.lock() && *alive.lock()) {
                refresh();
            }
        });
    }
    presentCentred(m_window);
    // Open already behind another window, it does not show anew: brought forward by a key, it takes
    // the keyboard all the same.
    KeyFocus::bringForward(m_window);
}

void TaskManager::windowClosed()
{
    if (m_timer && m_ports.scheduler) {
        m_ports.scheduler->cancel(m_timer);
    }
    // Zero stands for no timer, which refreshing() and the next show() rely on.
    m_timer = 0;
}

void TaskManager::refresh()
{
    // With one of these missing the present rows stay as they are.
    if (!m_ports.workspace || !m_ports.processes || !m_queue || !m_ports.scheduler) {
        return;
    }
    // The applications are read here, on the main thread, where the workspace lives; the lister
    // and the sums run in the background with their process identifiers.
    QList<App> apps;
    const qint32 own = m_ports.workspace->ownPid();
    for (const AppRef& app : m_ports.workspace->runningApplications()) {
        if (app && app->activationPolicy() == ActivationPolicy::Regular && app->processIdentifier() != own) {
            apps.append({ app, app->processIdentifier() });
        }
    }
    // Copied out of m_ports, so that the background block reads nothing of the manager, which may
    // be gone by then.
    ProcessLister* lister = m_ports.processes;
    Scheduler* scheduler = m_ports.scheduler;
    std::weak_ptr<bool> alive = m_alive;
    m_queue->async([lister, scheduler, apps, alive, this] {
        const std::optional<QByteArray> output = lister->listProcesses(columns);
        // A failed listing leaves the rows as they are until the next one.
        if (!output) {
            return;
        }
        QList<Row> rows = listing(apps, *output);
        // m_rows and the window are changed from this posted block, not on the queue. m_alive is
        // tested here, right before apply(), because the manager can go while the listing runs.
        scheduler->post([rows = std::move(rows), alive, this] {
            if (const auto a = alive.lock(); a && *a) {
                apply(rows);
            }
        });
    });
}

// Parses the output once and walks one tree for each application. The counted set is fresh for
// each, so an application started by another has its own row and also adds to the other's sum.
// Processes of 2048 and 1024 kilobytes in one tree give 3 megabytes.
QList<TaskManager::Row> TaskManager::listing(const QList<App>& apps, const QByteArray& output)
{
    const ProcessTable table = ProcessTable::parse(output);
    QList<Row> rows;
    rows.reserve(apps.size());
    for (const App& a : apps) {
        QSet<qint32> counted;
        Usage sum;
        table.total(a.pid, 0, counted, sum);
        rows.append({ a.app, sum.cpu, sum.kilobytes / 1024.0 });
    }
    // The comparison needs figures that can be ordered; parse() has already dropped nan, which
    // would break the sort.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.cpu > y.cpu; });
    return rows;
}

void TaskManager::apply(const QList<Row>& rows)
{
    m_rows = rows;
    // The selection stays with the application it was made on; when that has gone, nothing is
    // selected, so that End task never reaches the application that moved into its row.
    if (m_selected && selectedRow() < 0) {
        m_selected.reset();
    }
    double mem = 0;
    for (const Row& r : m_rows) {
        mem += r.mem;
    }
    m_footer
        = LF(QStringLiteral("%@ apps · %@ in use by apps"), QString::number(m_rows.size()), memoryText(mem));
    // Emitted last, because fill() reads the rows, the selection and the footer during this
    // signal.
    Q_EMIT rowsChanged();
}

// A row found here has an application, which lets endTask() and forceQuit() use it without testing
// for null.
int TaskManager::selectedRow() const
{
    if (!m_selected) {
        return -1;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].app && m_rows[i].app->processIdentifier() == *m_selected) {
            return i;
        }
    }
    return -1;
}

std::optional<qint32> TaskManager::selectedPid() const
{
    return m_selected;
}

void TaskManager::select(int row)
{
    if (row >= 0 && row < m_rows.size() && m_rows[row].app) {
        m_selected = m_rows[row].app->processIdentifier();
    } else {
        m_selected.reset();
    }
}

// One extra listing 0.8 s after an action, so that an application that has quit by then leaves the
// table without waiting for the timer.
void TaskManager::refreshLater()
{
    if (!m_ports.scheduler) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_ports.scheduler->after(refreshAfterAction, [this, alive] {
        if (const auto a = alive.lock(); a && *a) {
            refresh();
        }
    });
}

void TaskManager::endTask()
{
    if (const int row = selectedRow(); row >= 0) {
        m_rows[row].app->terminate();
    }
    refreshLater();
}

void TaskManager::forceQuit()
{
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    // The application asked about is the one that is forced, whatever the refreshes do to the rows
    // while the question is open.
    const AppRef app = m_rows[row].app;
    const std::optional<QString> appName = app->localizedName();
    const Question q {
        LF(QStringLiteral("Force quit %@?"), appName ? *appName : L(QStringLiteral("this app"))),
        L(QStringLiteral("Any unsaved changes in it will be lost.")),
        L(QStringLiteral("Force quit")),
        L(QStringLiteral("Cancel")),
    };
    // An empty ask counts as a refusal: nothing is forced without a yes.
    if (!ask || !ask(q)) {
        return;
    }
    app->forceTerminate();
    refreshLater();
}

bool TaskManager::canOpenActivityMonitor() const
{
    return m_ports.links && m_ports.links->available(SystemLink::TaskManager);
}

void TaskManager::openActivityMonitor()
{
    if (m_ports.links) {
        m_ports.links->open(SystemLink::TaskManager);
    }
}

// The limit is tested before rounding: 1536 gives "1.5 GB", while 1023.6 still gives "1024 MB".
QString TaskManager::memoryText(double megabytes)
{
    if (megabytes >= 1024) {
        return QString::asprintf("%.1f GB", megabytes / 1024);
    }
    return QString::asprintf("%.0f MB", megabytes);
}

// 12.34 gives "12.3%"; asprintf writes a decimal point in every language.
QString TaskManager::cpuText(double percent)
{
    return QString::asprintf("%.1f%%", percent);
}

QString TaskManager::name(const Row& row)
{
    // An empty name is treated like a missing one.
    const std::optional<QString> n = row.app ? row.app->localizedName() : std::nullopt;
    QString text = n && !n->isEmpty() ? *n : L(QStringLiteral("App"));
    if (row.app && row.app->isHidden()) {
        text += QStringLiteral("  ") + L(QStringLiteral("(hidden)"));
    }
    return text;
}

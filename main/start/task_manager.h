#pragma once

#include "platform/port/scheduler.h"
#include "platform/port/workspace.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProcessLister;
struct Platform;
class SystemLinks;
class TaskManagerWindow;

// The Task Manager: the running applications with the processor and memory use of each, summed
// over its tree of child processes, most processor first, refreshed every 2 s while its window is
// open; End task, Force quit (after a question) and the system's own process monitor.
class TaskManager : public QObject {
    Q_OBJECT
public:
    struct Row {
        AppRef app;
        double cpu = 0; // percent, summed over the tree; above 100 on several cores
        double mem = 0; // resident megabytes, summed over the tree
    };

    // Each may be null: without a workspace or lister no rows are listed, without links the
    // system's monitor is not offered.
    struct Ports {
        Workspace* workspace = nullptr;
        ProcessLister* processes = nullptr;
        Scheduler* scheduler = nullptr;
        SystemLinks* links = nullptr;
        static Ports of(const Platform& platform);
    };

    // Force quit's question; true when the user chose to force the application to quit.
    struct Question {
        QString message;
        QString informative;
        QString confirm;
        QString cancel;
        friend bool operator==(const Question&, const Question&) = default;
    };

    explicit TaskManager(Ports ports, QObject* parent = nullptr);
    ~TaskManager() override;

    // The application's, made once with its ports.
    static TaskManager& shared();
    // The built-in window when the setting taskManager is on; else the system's process monitor,
    // or the built-in window when this system has none.
    static void openPreferred();

    // Builds the window on first use, lists at once, restarts the 2 s refresh and brings the window
    // forward, centred on its screen.
    void show();
    // One listing in the background; its rows replace the present ones when it finishes.
    void refresh();
    void endTask();
    void forceQuit();
    void openActivityMonitor();
    bool canOpenActivityMonitor() const;

    const QList<Row>& rows() const { return m_rows; }
    QString footer() const { return m_footer; }
    // The row of the selected application, -1 when none is selected.
    int selectedRow() const;
    // Selects a row (its application); -1 or a row past the end selects nothing.
    void select(int row);
    // Whether the refresh timer runs (the window is open).
    bool refreshing() const { return m_timer != 0; }
    // Stops the refresh; the window calls it when it closes.
    void windowClosed();
    QWidget* window() const;

    // Asks Force quit's question; by default a modal alert.
    std::function<bool(const Question&)> ask;

    // The rows of one listing: the running applications with the regular policy, other than
    // ownPid, in the workspace's order, each with its tree total from the lister's output; sorted by
    // processor use, highest first, ties keeping that order. Runs off the main thread: it reads only
    // the identifiers handed to it.
    struct App {
        AppRef app;
        qint32 pid = 0;
    };
    static QList<Row> listing(const QList<App>& apps, const QByteArray& output);
    // "1.5 GB" from 1024 MB up, else "812 MB".
    static QString memoryText(double megabytes);
    static QString cpuText(double percent);
    // The row's name: the application's name ("App" without one), "  (hidden)" after it when hidden.
    static QString name(const Row& row);

    static constexpr double refreshInterval = 2.0;
    static constexpr double refreshAfterAction = 0.8;
    // Descendants below the application's own process that are counted.
    static constexpr int treeDepth = 6;
    static inline const QString columns = QStringLiteral("pid=,ppid=,pcpu=,rss=");

Q_SIGNALS:
    void rowsChanged();

private:
    void apply(const QList<Row>& rows);
    void refreshLater();
    std::optional<qint32> selectedPid() const;

    Ports m_ports;
    std::shared_ptr<WorkQueue> m_queue;
    // Lets blocks that outlive this object find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<Row> m_rows;
    QString m_footer;
    std::optional<qint32> m_selected;
    TimerId m_timer = 0;
    QPointer<TaskManagerWindow> m_window;
};

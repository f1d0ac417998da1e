#pragma once

#include "platform/port/app_info.h"
#include "platform/port/compositing.h"
#include "platform/port/login_items.h"
#include "platform/port/shell_windows.h"
#include "platform/port/system_log.h"
#include "platform/port/user_folders.h"

#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWindow>

#include <functional>
#include <mutex>
#include <optional>

// What the simulated program knows of itself. Its process id is no application's, so a test can
// add an application with that id to check that the shell leaves itself out.
class SimAppInfo final : public AppInfo {
public:
    static constexpr qint32 kDefaultPid = 500;

    std::optional<QString> bundleIdentifier() const override { return m_bundleIdentifier; }
    QString releaseBundleIdentifier() const override { return QStringLiteral("org.malvory.Malvory"); }
    QString version() const override { return QStringLiteral(MALVORY_VERSION); }
    QString resourceFolder() const override { return m_resources; }
    QString executablePath() const override;
    qint32 pid() const override { return m_pid; }

    void setBundleIdentifier(std::optional<QString> id) { m_bundleIdentifier = std::move(id); }
    void setResourceFolder(const QString& folder) { m_resources = folder; }
    void setPid(qint32 pid) { m_pid = pid; }

private:
    std::optional<QString> m_bundleIdentifier = QStringLiteral("local.malvory");
    QString m_resources = QStringLiteral(MALVORY_SOURCE_RESOURCES);
    qint32 m_pid = kDefaultPid;
};

// The login-item service: starts NotRegistered; register/unregister change the status unless a
// test made the next change fail.
class SimLoginItems final : public LoginItems {
public:
    Status status() override { return m_status; }
    bool registerMainApp(QString* error) override;
    bool unregisterMainApp(QString* error) override;

    void setStatus(Status s) { m_status = s; }
    // Every later register/unregister fails with this description; none: they work again.
    void setFailure(std::optional<QString> description) { m_failure = std::move(description); }
    int calls() const { return m_calls; }

private:
    bool change(Status to, QString* error);

    Status m_status = Status::NotRegistered;
    std::optional<QString> m_failure;
    int m_calls = 0;
};

// The system log keeps its lines for the test to read.
class SimLog final : public SystemLog {
public:
    void log(const QString& line) override;
    QStringList lines() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// What the shell told the window system about its own windows.
class SimShellWindows final : public ShellWindows {
public:
    struct Bar {
        quintptr nativeWindow;
        Rect screenFrame;
        Rect barFrame;
        bool top;
        bool reserve;
        // Whether the window was on screen already when the window system was told.
        bool shownBefore;
    };
    void makeBar(
        quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve) override
    {
        m_bars.append({ nativeWindow, screenFrame, barFrame, top, reserve, shown(nativeWindow) });
    }
    void placeBar(
        quintptr nativeWindow, const Rect& screenFrame, const Rect& barFrame, bool top, bool reserve) override
    {
        m_placed.append({ nativeWindow, screenFrame, barFrame, top, reserve, shown(nativeWindow) });
    }
    // The bars made, in order.
    const QList<Bar>& bars() const { return m_bars; }
    // The bars told again where they are, in order.
    const QList<Bar>& placed() const { return m_placed; }
    bool primeKeys(quintptr nativeWindow) override
    {
        m_primed.append(nativeWindow);
        return true;
    }
    // The windows whose input method was readied, in order.
    const QList<quintptr>& primed() const { return m_primed; }

private:
    static bool shown(quintptr nativeWindow)
    {
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (window->handle() && window->winId() == WId(nativeWindow)) {
                return window->isVisible();
            }
        }
        return false;
    }

    QList<Bar> m_bars;
    QList<Bar> m_placed;
    QList<quintptr> m_primed;
};

// The user's folders: each the home folder's of its standard name until a test names another.
class SimUserFolders final : public UserFolders {
public:
    QString path(Kind kind) const override
    {
        return m_named.value(kind, QDir::homePath() + u'/' + standardName(kind));
    }
    void setPath(Kind kind, const QString& path) { m_named.insert(kind, path); }

private:
    QHash<Kind, QString> m_named;
};

class SimScheduler;

// A compositor draws the screen until a test stops it; each start or stop is told to the observers
// on the main queue.
class SimCompositing final : public Compositing {
public:
    explicit SimCompositing(SimScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    bool running() override { return m_running; }
    ObserverId observeChanges(std::function<void()> handler) override
    {
        return m_observers.add(std::move(handler));
    }
    void removeObserver(ObserverId id) override { m_observers.remove(id); }

    void setRunning(bool running);
    int observers() const { return int(m_observers.size()); }

private:
    SimScheduler& m_scheduler;
    bool m_running = true;
    ObserverList m_observers;
};

#pragma once

#include "platform/port/desktops.h"
#include "platform/port/window_capture.h"
#include "sim_world.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class SimScheduler;

// The desktops of the simulated world as a window server with private calls: desktop identifiers
// are 100 + the desktop number, all on one display; windows are found by the remote token, each
// at an element identifier a test may place (by default its window number).
class SimDesktops final : public Desktops {
public:
    SimDesktops(std::shared_ptr<SimWorld> world, SimScheduler* scheduler);

    Calls available() override;
    std::optional<QList<Display>> displays() override;
    QList<quint64> desktopsOf(quint32 window) override;
    QList<ListedWindow> windowList(bool onScreenOnly) override;
    bool lookupIsDirect() override { return false; }
    std::optional<AxElement> directElement(qint32 pid, quint32 window) override;
    std::optional<AxElement> elementForToken(const QByteArray& token) override;
    bool bringForward(qint32 pid, quint32 window) override;

    // --- For tests
    void setDesktopCount(int n);
    int desktopCount() const;
    void setCalls(const Calls& calls);
    // The element identifier at which the window's element answers a token.
    void setTokenId(quint32 window, quint64 id);
    // Every token probe moves the virtual clock on by this much (a slow application).
    void setProbeCost(double seconds);
    int probes() const { return m_probes; }
    QList<QPair<qint32, quint32>> broughtForward() const;

private:
    std::shared_ptr<SimWorld> m_world;
    SimScheduler* m_scheduler;
    mutable std::mutex m_lock;
    int m_count = 1;
    Calls m_calls { true, true, true, true, true };
    QHash<quint32, quint64> m_tokenIds;
    double m_probeCost = 0;
    std::atomic<int> m_probes = 0;
    QList<QPair<qint32, quint32>> m_brought;
};

// Window images drawn from the world: each window a flat colour of its own with its number, at
// its size in points; captured on the main queue after the request returns.
class SimWindowCapture final : public WindowCapture {
public:
    SimWindowCapture(std::shared_ptr<SimWorld> world, SimScheduler* scheduler);
    QSize windowSize(quint32 window) override;
    void capture(quint32 window, QSize maxPixels, std::function<void(QImage)> done) override;
    QImage lastImage(quint32 window) override;
    ObserverId observeGone(std::function<void(quint32 window)> gone) override;
    void removeGoneObserver(ObserverId id) override;

    static QColor colourOf(quint32 window);
    // What the system reports when a window stops existing (the world's closeWindow does not).
    void windowGone(quint32 window);
    int captures() const { return m_captures; }
    QList<QSize> sizes() const { return m_sizes; }
    void setFailing(quint32 window, bool failing);

private:
    std::shared_ptr<SimWorld> m_world;
    SimScheduler* m_scheduler;
    QHash<quint32, QImage> m_last;
    QHash<ObserverId, std::function<void(quint32)>> m_goneObservers;
    ObserverId m_nextObserver = 0;
    QSet<quint32> m_failing;
    int m_captures = 0;
    QList<QSize> m_sizes;
};

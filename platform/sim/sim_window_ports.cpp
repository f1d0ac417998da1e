/*
 * Presents the simulated world as a window server and as a source of window pictures. Window,
 * application and desktop state is read from the shared world on each call, while the mutex in
 * SimDesktops guards its own settings and its record of windows brought forward. Pictures are
 * painted during capture() and kept as the last image of their window, then handed over in a
 * posted task. A window that goes away loses its kept image when windowGone() is called, before
 * the observers hear of it.
 */
#include "sim_window_ports.h"

#include "sim_scheduler.h"

#include <QPainter>
#include <QtEndian>

SimDesktops::SimDesktops(std::shared_ptr<SimWorld> world, SimScheduler* scheduler)
    : m_world(std::move(world))
    , m_scheduler(scheduler)
{
}

Desktops::Calls SimDesktops::available()
{
    std::lock_guard g(m_lock);
    return m_calls;
}

void SimDesktops::setCalls(const Calls& calls)
{
    std::lock_guard g(m_lock);
    m_calls = calls;
}

void SimDesktops::setDesktopCount(int n)
{
    std::lock_guard g(m_lock);
    // There is at least one desktop, so 0 or a negative number becomes 1.
    m_count = std::max(1, n);
}

int SimDesktops::desktopCount() const
{
    std::lock_guard g(m_lock);
    return m_count;
}

std::optional<QList<Desktops::Display>> SimDesktops::displays()
{
    Display d;
    d.current = 100 + quint64(m_world->currentDesktop());
    for (int i = 1; i <= desktopCount(); ++i) {
        d.desktops.append(100 + quint64(i));
    }
    return QList<Display> { d };
}

QList<quint64> SimDesktops::desktopsOf(quint32 window)
{
    const auto w = m_world->window(window);
    return w ? QList<quint64> { 100 + quint64(w->desktop) } : QList<quint64>();
}

QList<ListedWindow> SimDesktops::windowList(bool onScreenOnly)
{
    QList<ListedWindow> out;
    for (quint32 wid : m_world->frontToBack()) {
        const auto w = m_world->window(wid);
        const auto a = w ? m_world->app(w->pid) : std::nullopt;
        // Each world call locks separately, so a window listed a moment ago may have no record by
        // now.
        if (!w || !a) {
            continue;
        }
        const bool on = !w->minimized && !a->hidden && w->desktop == m_world->currentDesktop();
        if (onScreenOnly && !on) {
            continue;
        }
        out.append({ wid, w->pid, 0, on, w->frame.value_or(Rect()) });
    }
    return out;
}

std::optional<AxElement> SimDesktops::directElement(qint32, quint32)
{
    return std::nullopt;
}

std::optional<AxElement> SimDesktops::elementForToken(const QByteArray& token)
{
    ++m_probes;
    // The cost is charged before the token is examined, so a malformed or unmatched token takes as
    // much virtual time as a good one.
    if (m_probeCost > 0) {
        m_scheduler->elapse(m_probeCost);
    }
    // A token has 20 bytes: the process id in bytes 0 to 3, the marker in 8 to 11 and the element
    // identifier in 12 to 19, both numbers little-endian. Checking the size first keeps the reads
    // below in bounds.
    if (token.size() != 20 || token.mid(8, 4) != QByteArray("ococ")) {
        return std::nullopt;
    }
    const qint32 pid = qFromLittleEndian<qint32>(token.constData());
    const quint64 id = qFromLittleEndian<quint64>(token.constData() + 12);
    for (quint32 wid : m_world->windowsOf(pid)) {
        quint64 at = wid;
        {
            std::lock_guard g(m_lock);
            // A window without a placed identifier answers at its own number.
            at = m_tokenIds.value(wid, wid);
        }
        if (at == id) {
            return m_world->windowElement(wid);
        }
    }
    return std::nullopt;
}

bool SimDesktops::bringForward(qint32 pid, quint32 window)
{
    const auto w = m_world->window(window);
    if (!w || w->pid != pid) {
        return false;
    }
    {
        std::lock_guard g(m_lock);
        m_brought.append({ pid, window });
    }
    // This brings the window's desktop into view but leaves the stacking order and the focus as
    // they were.
    m_world->setCurrentDesktop(w->desktop);
    return true;
}

void SimDesktops::setTokenId(quint32 window, quint64 id)
{
    std::lock_guard g(m_lock);
    m_tokenIds.insert(window, id);
}

void SimDesktops::setProbeCost(double seconds)
{
    m_probeCost = seconds;
}

QList<QPair<qint32, quint32>> SimDesktops::broughtForward() const
{
    std::lock_guard g(m_lock);
    return m_brought;
}

SimWindowCapture::SimWindowCapture(std::shared_ptr<SimWorld> world, SimScheduler* scheduler)
    : m_world(std::move(world))
    , m_scheduler(scheduler)
{
}

QSize SimWindowCapture::windowSize(quint32 window)
{
    const auto w = m_world->window(window);
    if (!w || !w->frame) {
        return {};
    }
    return QSize(int(w->frame->width()), int(w->frame->height()));
}

QColor SimWindowCapture::colourOf(quint32 window)
{
    // The hue follows from the number alone, so a test can predict it: window 10 gives 470 % 360 =
    // 110.
    return QColor::fromHsv(int(window * 47 % 360), 160, 220);
}

void SimWindowCapture::setFailing(quint32 window, bool failing)
{
    failing ? void(m_failing.insert(window)) : void(m_failing.remove(window));
}

void SimWindowCapture::capture(quint32 window, QSize maxPixels, std::function<void(QImage)> done)
{
    ++m_captures;
    const QSize full = windowSize(window);
    QImage img;
    if (!full.isEmpty() && !m_failing.contains(window)) {
        // Pictures are shrunk but not enlarged: 1440 x 900 within 300 x 300 becomes 300 x 187. The
        // lower bound of one pixel matters for thin windows, as 4000 x 10 within 100 x 100 would
        // round to a height of 0.
        const QSize size = (full.width() > maxPixels.width() || full.height() > maxPixels.height())
            ? full.scaled(maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
            : full;
        m_sizes.append(size);
        img = QImage(size, QImage::Format_RGB32);
        img.fill(colourOf(window));
        QPainter p(&img);
        p.drawText(img.rect(), Qt::AlignCenter, QString::number(window));
        p.end();
        m_last.insert(window, img);
    }
    // A missing, empty or failing window still gets its answer, with a null image.
    m_scheduler->post([done = std::move(done), img] { done(img); });
}

QImage SimWindowCapture::lastImage(quint32 window)
{
    return m_last.value(window);
}

ObserverId SimWindowCapture::observeGone(std::function<void(quint32 window)> gone)
{
    m_goneObservers.insert(++m_nextObserver, std::move(gone));
    return m_nextObserver;
}

void SimWindowCapture::removeGoneObserver(ObserverId id)
{
    m_goneObservers.remove(id);
}

void SimWindowCapture::windowGone(quint32 window)
{
    m_last.remove(window);
    // The copy lets an observer register or remove observers while the loop runs.
    const QList<std::function<void(quint32)>> observers = m_goneObservers.values();
    for (const auto& observer : observers) {
        observer(window);
    }
}

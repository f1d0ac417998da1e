/*
 * Answers accessibility requests from a simulated world, behind a gate that can make them fail or
 * take time. The requests that count call begin() first, which adds to the counters, looks up
 * injected faults and moves the virtual clock; only on Success do they turn to the world. Trust,
 * faults, time-outs and counters share one mutex. Where both mutexes are held, the world's is
 * taken first, so no method may call into the world while holding this object's own.
 */
#include "sim_accessibility.h"

#include "sim_scheduler.h"
#include "sim_world.h"

#include <algorithm>
#include <cmath>

SimAccessibility::SimAccessibility(std::shared_ptr<SimWorld> world, SimScheduler* scheduler)
    : m_world(std::move(world))
    , m_scheduler(scheduler)
{
}

bool SimAccessibility::isProcessTrusted()
{
    std::lock_guard lock(m_mutex);
    return m_trusted;
}

// Only counts the prompt; trust stays as it is until setTrusted() or clearFaults().
void SimAccessibility::promptForTrust()
{
    std::lock_guard lock(m_mutex);
    ++m_prompts;
}

AxElement SimAccessibility::systemWideElement()
{
    return AxElement { AxElement::Role::SystemWide, 0, 0 };
}

AxElement SimAccessibility::applicationElement(qint32 pid)
{
    return AxElement { AxElement::Role::Application, pid, 0 };
}

// Every request passes here first: it counts, and an injected fault answers in its place. A hung
// application costs the element's time-out on the virtual clock.
AxError SimAccessibility::begin(const AxElement& el, const QString& what)
{
    double cost = 0;
    AxError result = AxError::Success;
    {
        std::lock_guard lock(m_mutex);
        // Counted before any check, so refused and failed requests show in the totals too.
        ++m_requests;
        ++m_requestsByPid[el.pid];
        if (!m_trusted) {
            return AxError::ApiDisabled;
        }
        // An error for this very name wins over one for the whole element (the empty name). Either
        // returns before the cost is set, so an injected error takes no virtual time, even in a
        // hung application.
        if (auto it = m_errors.find(el); it != m_errors.end()) {
            if (auto e = it->find(what); e != it->end()) {
                return *e;
            }
            if (auto e = it->find(QString()); e != it->end()) {
                return *e;
            }
        }
        // Elements with pid 0, such as the system-wide one, belong to no application and cannot
        // hang.
        if (el.pid != 0 && m_hung.contains(el.pid)) {
            cost = messagingTimeoutLocked(el);
            result = AxError::CannotComplete;
        } else {
            cost = m_answerTime;
        }
    }
    // The clock moves with the mutex released: it is not recursive, so work run by the scheduler
    // that asked this object anything would deadlock.
    if (cost > 0) {
        m_scheduler->elapse(cost);
    }
    return result;
}

AxError SimAccessibility::copyAttribute(const AxElement& el, const QString& attribute, AxValue* out)
{
    if (AxError e = begin(el, attribute); e != AxError::Success) {
        return e;
    }
    AxValue v;
    AxError e = m_world->read(el, attribute, &v);
    if (e == AxError::Success && out) {
        *out = v;
    }
    return e;
}

AxError SimAccessibility::copyAttributes(
    const AxElement& el, const QStringList& attributes, QList<AxValue>* out)
{
    // The empty name matches only errors injected for the whole element. Those for single
    // attributes are left to the loop below, where each spoils just its own slot.
    if (AxError e = begin(el, QString()); e != AxError::Success) {
        return e;
    }
    int keep = int(attributes.size());
    {
        // Looked up after begin(), so a call that fails as a whole still counts and still costs
        // the answer time.
        std::lock_guard lock(m_mutex);
        if (auto it = m_failMultiple.find(el); it != m_failMultiple.end()) {
            return *it;
        }
        if (auto it = m_shorten.find(el); it != m_shorten.end()) {
            // With three attributes, a limit of 2 gives two values and a limit of 5 gives all
            // three.
            keep = std::min(keep, *it);
        }
    }
    QList<AxValue> values;
    {
        // One request sees one state of the world.
        std::lock_guard worldLock(m_world->mutex());
        // Checked apart from the reads, so a dead element fails the whole call even when no
        // attribute is left to read.
        if (!m_world->isAlive(el)) {
            return AxError::InvalidElement;
        }
        for (int i = 0; i < keep; ++i) {
            AxError slot;
            {
                std::lock_guard lock(m_mutex);
                slot = m_errors.value(el).value(attributes[i], AxError::Success);
            }
            AxValue v;
            if (slot == AxError::Success) {
                slot = m_world->read(el, attributes[i], &v);
            }
            // A failed read becomes an error value in its place, which keeps values[i] the answer
            // to attributes[i], and the call itself still succeeds.
            values.append(slot == AxError::Success ? v : AxValue::error(slot));
        }
    }
    if (out) {
        *out = values;
    }
    return AxError::Success;
}

AxError SimAccessibility::setAttribute(const AxElement& el, const QString& attribute, const AxValue& value)
{
    if (AxError e = begin(el, attribute); e != AxError::Success) {
        return e;
    }
    return m_world->write(el, attribute, value);
}

AxError SimAccessibility::performAction(const AxElement& el, const QString& action)
{
    if (AxError e = begin(el, action); e != AxError::Success) {
        return e;
    }
    return m_world->perform(el, action);
}

AxError SimAccessibility::setMessagingTimeout(const AxElement& el, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (!m_trusted) {
        return AxError::ApiDisabled;
    }
    // isfinite() also turns away NaN, which the comparison with 0 would let through.
    if (el.isNull() || !std::isfinite(seconds) || seconds < 0) {
        return AxError::IllegalArgument;
    }
    // Zero takes the element's own time-out away, so that it falls back to the system-wide one or
    // the default.
    if (seconds == 0) {
        m_timeouts.remove(el);
    } else {
        m_timeouts.insert(el, seconds);
    }
    return AxError::Success;
}

AxError SimAccessibility::elementAtPosition(const AxElement& el, Point p, AxElement* out)
{
    if (AxError e = begin(el, kHitTest); e != AxError::Success) {
        return e;
    }
    AxElement found;
    AxError e = m_world->hitTest(el, p, &found);
    if (e == AxError::Success && out) {
        *out = found;
    }
    return e;
}

AxError SimAccessibility::windowNumber(const AxElement& el, quint32* out)
{
    if (AxError e = begin(el, kWindowNumber); e != AxError::Success) {
        return e;
    }
    if (el.role != AxElement::Role::Window) {
        return AxError::IllegalArgument;
    }
    if (!m_world->isAlive(el)) {
        return AxError::InvalidElement;
    }
    // A window's id in the world serves as its window number.
    if (out) {
        *out = quint32(el.id);
    }
    return AxError::Success;
}

// Read from the element alone, so it also works without trust and for elements that are gone.
AxError SimAccessibility::pid(const AxElement& el, qint32* out)
{
    if (el.role == AxElement::Role::None || el.role == AxElement::Role::SystemWide) {
        return AxError::IllegalArgument;
    }
    if (out) {
        *out = el.pid;
    }
    return AxError::Success;
}

// Reports to the world even when the value stays the same. The inner block frees the mutex before
// that call, which keeps the lock order.
void SimAccessibility::setTrusted(bool trusted)
{
    {
        std::lock_guard lock(m_mutex);
        m_trusted = trusted;
    }
    // Losing or regaining the access changes what every application's windows read as.
    if (m_world) {
        m_world->reportEveryApplication();
    }
}

int SimAccessibility::promptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

void SimAccessibility::setHung(qint32 pid, bool hung)
{
    std::lock_guard lock(m_mutex);
    if (hung) {
        m_hung.insert(pid);
    } else {
        m_hung.remove(pid);
    }
}

void SimAccessibility::setAnswerTime(double seconds)
{
    std::lock_guard lock(m_mutex);
    // Negative times count as 0, since the virtual clock is only ever moved forward from here.
    m_answerTime = std::max(0.0, seconds);
}

void SimAccessibility::injectError(const AxElement& el, const QString& attribute, AxError error)
{
    std::lock_guard lock(m_mutex);
    m_errors[el].insert(attribute, error);
}

void SimAccessibility::failCopyAttributes(const AxElement& el, AxError error)
{
    std::lock_guard lock(m_mutex);
    m_failMultiple.insert(el, error);
}

void SimAccessibility::shortenCopyAttributes(const AxElement& el, int count)
{
    std::lock_guard lock(m_mutex);
    m_shorten.insert(el, std::max(0, count));
}

// Ends the faults and restores trust, without the report to the world that setTrusted() makes.
// Time-outs, the prompt count and the request counters stay.
void SimAccessibility::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_hung.clear();
    m_answerTime = 0;
    m_errors.clear();
    m_failMultiple.clear();
    m_shorten.clear();
    m_trusted = true;
}

// The caller holds m_mutex. With 2 s on the system-wide element and 0.5 s on one window, that
// window waits 0.5 s and every other element without its own waits 2 s; an application's time-out
// does not pass to its windows.
double SimAccessibility::messagingTimeoutLocked(const AxElement& el) const
{
    if (double t = m_timeouts.value(el, 0); t > 0) {
        return t;
    }
    if (double t = m_timeouts.value(AxElement { AxElement::Role::SystemWide, 0, 0 }, 0); t > 0) {
        return t;
    }
    return kSystemDefaultTimeout;
}

double SimAccessibility::messagingTimeout(const AxElement& el) const
{
    std::lock_guard lock(m_mutex);
    return messagingTimeoutLocked(el);
}

quint64 SimAccessibility::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Zero for a process never asked; requests on the system-wide element are counted under pid 0.
quint64 SimAccessibility::requests(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    return m_requestsByPid.value(pid);
}

void SimAccessibility::resetRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests = 0;
    m_requestsByPid.clear();
}

#pragma once

#include "platform/port/accessibility.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>

class SimScheduler;
class SimWorld;

// The Accessibility port over the simulated world, with the faults a test can inject and a count
// of requests. Safe from any thread: it takes its own mutex and the world's.
//
// Requests that count: copyAttribute, copyAttributes, setAttribute, performAction,
// elementAtPosition and windowNumber, one each (pid, trust and time-outs are local and free).
class SimAccessibility final : public Accessibility {
public:
    SimAccessibility(std::shared_ptr<SimWorld> world, SimScheduler* scheduler);

    bool isProcessTrusted() override;
    void promptForTrust() override;
    AxElement systemWideElement() override;
    AxElement applicationElement(qint32 pid) override;
    AxError copyAttribute(const AxElement& el, const QString& attribute, AxValue* out) override;
    AxError copyAttributes(const AxElement& el, const QStringList& attributes, QList<AxValue>* out) override;
    AxError setAttribute(const AxElement& el, const QString& attribute, const AxValue& value) override;
    AxError performAction(const AxElement& el, const QString& action) override;
    AxError setMessagingTimeout(const AxElement& el, double seconds) override;
    AxError elementAtPosition(const AxElement& el, Point p, AxElement* out) override;
    AxError windowNumber(const AxElement& el, quint32* out) override;
    AxError pid(const AxElement& el, qint32* out) override;

    // --- Faults
    // Not trusted: every request gives ApiDisabled and isProcessTrusted() is false.
    void setTrusted(bool trusted);
    int promptCount() const;
    // The application does not answer: every request on its elements gives CannotComplete and
    // moves the virtual clock on by that element's messaging time-out.
    void setHung(qint32 pid, bool hung);
    // Every request that is answered moves the virtual clock on by seconds, as on a busy machine.
    void setAnswerTime(double seconds);
    // Every request on el that names the attribute (or action) gives the error; an empty name
    // means every request on el. kWindowNumber stands for windowNumber(), kHitTest for
    // elementAtPosition().
    static inline const QString kWindowNumber = QStringLiteral("(windowNumber)");
    static inline const QString kHitTest = QStringLiteral("(elementAtPosition)");
    void injectError(const AxElement& el, const QString& attribute, AxError error);
    // copyAttributes on el fails as a whole with the error.
    void failCopyAttributes(const AxElement& el, AxError error);
    // copyAttributes on el answers with only the first count values.
    void shortenCopyAttributes(const AxElement& el, int count);
    void clearFaults();

    // --- Time-outs: an element's own, else the system-wide element's, else 6 s.
    double messagingTimeout(const AxElement& el) const;
    static constexpr double kSystemDefaultTimeout = 6.0;

    // --- Counters
    quint64 requests() const;
    quint64 requests(qint32 pid) const;
    void resetRequests();

private:
    AxError begin(const AxElement& el, const QString& what);
    double messagingTimeoutLocked(const AxElement& el) const;

    std::shared_ptr<SimWorld> m_world;
    SimScheduler* m_scheduler;
    mutable std::mutex m_mutex;
    bool m_trusted = true;
    int m_prompts = 0;
    QSet<qint32> m_hung;
    double m_answerTime = 0;
    QHash<AxElement, QHash<QString, AxError>> m_errors;
    QHash<AxElement, AxError> m_failMultiple;
    QHash<AxElement, int> m_shorten;
    QHash<AxElement, double> m_timeouts;
    quint64 m_requests = 0;
    QHash<qint32, quint64> m_requestsByPid;
};

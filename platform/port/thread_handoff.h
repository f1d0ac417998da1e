#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <mutex>
#include <set>
#include <utility>

// Hands a block of work to another thread through Qt: into a thread pool, or onto the event loop of
// the thread a QObject lives in. Qt orders such a hand-over with locks of its own, which
// ThreadSanitizer cannot see in a Qt that was not built with it. The sender marks the hand-over and
// the receiver takes the mark before it touches anything handed over, so a sanitized run reports
// the project's own races and not Qt's queues. In other builds the marks are empty.
namespace handoff {

#if defined(__SANITIZE_THREAD__)
#define MALVORY_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MALVORY_THREAD_SANITIZER
#endif
#endif

#ifdef MALVORY_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void release(void* token)
{
    __tsan_release(token);
}
inline void acquire(void* token)
{
    __tsan_acquire(token);
}
#else
inline void release(void*)
{
}
inline void acquire(void*)
{
}
#endif

namespace detail {

    class Task final : public QRunnable {
    public:
        explicit Task(std::function<void()> block)
            : m_block(std::move(block))
        {
        }
        void run() override
        {
            acquire(this);
            m_block();
        }

    private:
        std::function<void()> m_block;
    };

    // Lives on the receiving thread and runs its block there, once, unless the context is gone by then.
    // Calls still queued when the application ends are deleted with it.
    class Call final : public QObject {
    public:
        Call(QObject* context, std::function<void()> block)
            : m_context(context)
            , m_block(std::move(block))
        {
            std::lock_guard g(lock());
            static const bool cleanedUp = (qAddPostRoutine(&deleteWaiting), true);
            Q_UNUSED(cleanedUp);
            waiting().insert(this);
        }
        ~Call() override
        {
            std::lock_guard g(lock());
            waiting().erase(this);
        }
        static QEvent::Type type()
        {
            static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
            return t;
        }
        bool event(QEvent* e) override
        {
            acquire(this);
            if (e->type() != type()) {
                return QObject::event(e);
            }
            if (m_context) {
                m_block();
            }
            // As QObject's own deferred delete does: Qt expects a receiver to go during its event.
            delete this;
            return true;
        }

    private:
        static std::mutex& lock()
        {
            static std::mutex m;
            return m;
        }
        static std::set<Call*>& waiting()
        {
            static std::set<Call*> s;
            return s;
        }
        static void deleteWaiting()
        {
            std::set<Call*> left;
            {
                std::lock_guard g(lock());
                left.swap(waiting());
            }
            for (Call* c : left) {
                acquire(c);
                delete c;
            }
        }

        QPointer<QObject> m_context;
        std::function<void()> m_block;
    };

} // namespace detail

// Runs block on one of pool's threads.
inline void start(QThreadPool& pool, std::function<void()> block)
{
    auto* task = new detail::Task(std::move(block));
    release(task);
    pool.start(task);
}

// Runs block on context's thread, from its event loop, unless context is destroyed first: what
// QMetaObject::invokeMethod(context, block, Qt::QueuedConnection) does.
inline void post(QObject* context, std::function<void()> block)
{
    auto* call = new detail::Call(context, std::move(block));
    call->moveToThread(context->thread());
    auto* event = new QEvent(detail::Call::type());
    release(call);
    QCoreApplication::postEvent(call, event);
}

} // namespace handoff

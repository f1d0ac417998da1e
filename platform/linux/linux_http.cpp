/*
 * Makes HTTP GET requests through a network module loaded at the first request, collecting each
 * body in memory before the caller is answered. A request is live while its id is in m_pending or,
 * when the module did not load, in m_unloaded; cancel() works by removing it from there.
 */
#include "linux_http.h"

#include "network_module.h"

LinuxHttp::LinuxHttp(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

LinuxHttp::~LinuxHttp()
{
    // Aborted without an answer, before the access manager goes.
    m_pending.clear();
}

HttpRequestId LinuxHttp::get(const QUrl& url, std::function<void(const HttpReply&)> done)
{
    const HttpRequestId id = m_next++;
    QString error;
    NetworkAccess* access = network(&error);
    if (!access) {
        // Answered on the main queue like any request: done never runs inside get().
        m_unloaded.insert(id);
        QMetaObject::invokeMethod(
            this,
            [this, id, error, done = std::move(done)] {
                // The id is gone if cancel() ran before this queued call, and then done is not
                // called.
                if (m_unloaded.remove(id)) {
                    HttpReply answer;
                    answer.error = error;
                    done(answer);
                }
            },
            Qt::QueuedConnection);
        return id;
    }
    auto body = std::make_shared<QByteArray>();
    NetworkGet request;
    request.url = url;
    NetworkAccess::Callbacks callbacks;
    callbacks.chunk = [body](const QByteArray& chunk) { body->append(chunk); };
    callbacks.end = [this, id, body, done = std::move(done)](const NetworkEnd& end) {
        // Removed before done runs, so the request no longer counts as pending inside it.
        m_pending.erase(id);
        HttpReply answer;
        answer.status = end.status;
        answer.body = *body;
        // An error status is an answer, not a failure of the transport.
        if (!end.error.isEmpty() && answer.status == 0) {
            // A 404 therefore arrives with its status and body and an empty error.
            answer.error = end.error;
        }
        done(answer);
    };
    m_pending.emplace(id, access->get(request, std::move(callbacks)));
    return id;
}

NetworkAccess* LinuxHttp::network(QString* error)
{
    // After a failed load m_network is still null, so the next request tries again.
    if (!m_network) {
        m_network = NetworkModule::make(m_modulePath, this, error);
    }
    return m_network.get();
}

void LinuxHttp::cancel(HttpRequestId id)
{
    m_pending.erase(id);
    m_unloaded.remove(id);
}

#include "linux_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

LinuxHttp::LinuxHttp() = default;

LinuxHttp::~LinuxHttp()
{
    for (QNetworkReply* reply : std::as_const(m_pending)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

HttpRequestId LinuxHttp::get(const QUrl& url, std::function<void(const HttpReply&)> done)
{
    const HttpRequestId id = m_next++;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network().get(request);
    m_pending.insert(id, reply);
    connect(reply, &QNetworkReply::finished, this, [this, id, reply, done = std::move(done)] {
        m_pending.remove(id);
        reply->deleteLater();
        HttpReply answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // An error status is an answer, not a failure of the transport.
        if (reply->error() != QNetworkReply::NoError && answer.status == 0) {
            answer.error = reply->errorString();
            if (answer.error.isEmpty()) {
                answer.error = QStringLiteral("no answer");
            }
        }
        done(answer);
    });
    return id;
}

QNetworkAccessManager& LinuxHttp::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *m_network;
}

void LinuxHttp::cancel(HttpRequestId id)
{
    QNetworkReply* reply = m_pending.take(id);
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

#pragma once

#include "platform/port/http.h"

#include <QHash>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

// HTTP through Qt Network. Redirects within the same scheme are followed; nothing is cached.
class LinuxHttp final : public QObject, public Http {
    Q_OBJECT
public:
    LinuxHttp();
    ~LinuxHttp() override;

    HttpRequestId get(const QUrl& url, std::function<void(const HttpReply&)> done) override;
    void cancel(HttpRequestId id) override;

private:
    QNetworkAccessManager& network();

    // Made at the first request: Qt Network's machinery (and the TLS and proxy libraries it brings
    // in) stays out of memory for a shell that never asks for the weather.
    QNetworkAccessManager* m_network = nullptr;
    QHash<HttpRequestId, QNetworkReply*> m_pending;
    HttpRequestId m_next = 1;
};

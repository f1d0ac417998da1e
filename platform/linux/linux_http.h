#pragma once

#include "network_access.h"
#include "platform/port/http.h"

#include <QObject>
#include <QSet>

#include <unordered_map>

// HTTP through the network module (network_module.h), loaded at the first request. Redirects within
// the same scheme are followed; nothing is cached. Without the module every request is answered
// with why it could not be loaded.
class LinuxHttp final : public QObject, public Http {
    Q_OBJECT
public:
    // modulePath: the network module to load; empty: the one the program finds beside itself.
    explicit LinuxHttp(QString modulePath = {});
    ~LinuxHttp() override;

    HttpRequestId get(const QUrl& url, std::function<void(const HttpReply&)> done) override;
    void cancel(HttpRequestId id) override;

private:
    NetworkAccess* network(QString* error);

    QString m_modulePath;
    // Made at the first request: the module's access manager is a child of this object.
    std::unique_ptr<NetworkAccess> m_network;
    std::unordered_map<HttpRequestId, std::unique_ptr<NetworkTransfer>> m_pending;
    QSet<HttpRequestId> m_unloaded; // answered on the next turn with the module's load error
    HttpRequestId m_next = 1;
};

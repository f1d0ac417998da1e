#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

using HttpRequestId = quint64;

// What a server answered. status is 0 when no answer came (no connection, refused, cancelled by
// the transport); error then says why.
struct HttpReply {
    int status = 0;
    QByteArray body;
    QString error;

    bool succeeded() const { return error.isEmpty() && status >= 200 && status < 300; }
};

// Plain HTTP(S) requests. Time-outs are the caller's: it cancels what it no longer waits for.
class Http {
public:
    virtual ~Http() = default;
    // done runs once on the main queue, unless the request is cancelled first.
    virtual HttpRequestId get(const QUrl& url, std::function<void(const HttpReply&)> done) = 0;
    // done is never called afterwards; an unknown or finished request is ignored.
    virtual void cancel(HttpRequestId id) = 0;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

// What the program asks of the network module (platform/network), the one library that links Qt
// Network: plain GETs on the main thread. The module is loaded at the first request
// (network_module.h); nothing else of the program sees Qt Network.

struct NetworkGet {
    QUrl url;
    QString userAgent; // empty: Qt's own
    // A body longer than this ends the transfer with an error; the bytes past it are not handed on.
    // -1: no limit.
    qint64 maxBytes = -1;
    // No data for this long (milliseconds) ends the transfer as timed out; 0: no limit.
    int timeoutMs = 0;
    // Asked before every redirect is followed, with the address it leads to; false ends the transfer
    // (NetworkEnd::refusedRedirect). A redirect from https to http is refused without asking. None:
    // redirects are followed unless they lead from https to http.
    std::function<bool(const QUrl& target)> allowRedirect;
};

struct NetworkEnd {
    int status = 0; // the HTTP status; 0 when no answer came
    // Empty when the transfer completed with a success status; otherwise why not (an error status
    // has one too, beside its status).
    QString error;
    bool timedOut = false; // ended by the request's timeout (error says so as well)
    bool tooLong = false; // the body grew past maxBytes
    QUrl refusedRedirect; // the address a redirect led to that allowRedirect refused
};

// A transfer under way. Destroying it aborts it.
class NetworkTransfer {
public:
    virtual ~NetworkTransfer() = default;
    // Stops the transfer: no callback of it runs afterwards. Allowed inside its own callbacks, and so
    // is destroying it there.
    virtual void abort() = 0;
};

class NetworkAccess {
public:
    struct Callbacks {
        std::function<void(const QByteArray& chunk)> chunk; // each piece of the body, in order
        std::function<void(const NetworkEnd& end)> end; // once, after the last chunk
    };
    virtual ~NetworkAccess() = default;
    // Starts a GET; redirects are followed as NetworkGet::allowRedirect says. The callbacks run on
    // the main thread, never inside get().
    virtual std::unique_ptr<NetworkTransfer> get(const NetworkGet& request, Callbacks callbacks) = 0;
};

// The module's one export: `extern "C" NetworkAccess* malvory_network_make(int interface, QObject*
// owner)`, null when interface is not the one it was built with. The access's Qt objects are children
// of owner; deleting the access deletes them.
inline constexpr int networkModuleInterface = 2;
inline constexpr char networkModuleFactory[] = "malvory_network_make";
using MakeNetworkAccess = NetworkAccess* (*)(int interface, QObject* owner);

// The network module: the program's only code that uses Qt Network, built as a library of its own
// and loaded at the first request (platform/linux/network_module.h), so that Qt Network and the
// libraries it brings stay out of the shell's start.
#include "platform/linux/network_access.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// What a transfer's connections share with its handle. The connections hold it, so that a handle
// destroyed inside a callback leaves nothing dangling.
struct TransferState {
    QPointer<QNetworkReply> reply;
    NetworkAccess::Callbacks callbacks;
    qint64 maxBytes = -1;
    qint64 received = 0;
    bool tooLong = false;
    QUrl refusedRedirect;
    bool over = false; // no callback runs any more
};

void stop(TransferState& t)
{
    t.over = true;
    if (QNetworkReply* reply = t.reply.data()) {
        t.reply = nullptr;
        reply->abort(); // its finished() comes at once and finds the transfer over
        reply->deleteLater();
    }
}

// Hands on what has arrived, or ends a body grown past its limit.
void handOn(const std::shared_ptr<TransferState>& t)
{
    if (t->over || t->tooLong || !t->refusedRedirect.isEmpty() || !t->reply) {
        return;
    }
    const QByteArray chunk = t->reply->readAll();
    if (chunk.isEmpty()) {
        return;
    }
    t->received += chunk.size();
    if (t->maxBytes >= 0 && t->received > t->maxBytes) {
        t->tooLong = true;
        t->reply->abort(); // finished() reports it
        return;
    }
    if (t->callbacks.chunk) {
        t->callbacks.chunk(chunk);
    }
}

void finished(const std::shared_ptr<TransferState>& t)
{
    handOn(t);
    QNetworkReply* reply = t->reply.data();
    if (t->over || !reply) {
        return;
    }
    t->over = true;
    t->reply = nullptr;
    reply->deleteLater();
    NetworkEnd end;
    end.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (t->tooLong) {
        end.tooLong = true;
        end.error = QStringLiteral("The answer is longer than %1 bytes.").arg(t->maxBytes);
    } else if (!t->refusedRedirect.isEmpty()) {
        end.refusedRedirect = t->refusedRedirect;
        end.error = QStringLiteral("Redirected to %1, which is not allowed.")
                        .arg(t->refusedRedirect.toString(QUrl::RemoveUserInfo));
    } else if (reply->error() != QNetworkReply::NoError) {
        // Our own aborts report nothing: a cancelled operation here is the transfer timeout's.
        end.timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        end.error = reply->errorString();
        if (end.error.isEmpty()) {
            end.error = QStringLiteral("no answer");
        }
    }
    if (t->callbacks.end) {
        t->callbacks.end(end);
    }
}

class QtNetworkTransfer final : public NetworkTransfer {
public:
    explicit QtNetworkTransfer(std::shared_ptr<TransferState> state)
        : m_state(std::move(state))
    {
    }
    ~QtNetworkTransfer() override { stop(*m_state); }
    void abort() override { stop(*m_state); }

private:
    std::shared_ptr<TransferState> m_state;
};

class QtNetworkAccess final : public NetworkAccess {
public:
    explicit QtNetworkAccess(QObject* owner)
        : m_manager(new QNetworkAccessManager(owner))
    {
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    ~QtNetworkAccess() override { delete m_manager.data(); }

    std::unique_ptr<NetworkTransfer> get(const NetworkGet& get, Callbacks callbacks) override
    {
        auto state = std::make_shared<TransferState>();
        state->callbacks = std::move(callbacks);
        state->maxBytes = get.maxBytes;
        if (!m_manager) {
            // The owner has gone with the manager: the request ends unanswered, later, as any does.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [state] { finishedWithoutManager(state); },
                Qt::QueuedConnection);
            return std::make_unique<QtNetworkTransfer>(state);
        }
        QNetworkRequest request(get.url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        if (!get.userAgent.isEmpty()) {
            request.setHeader(QNetworkRequest::UserAgentHeader, get.userAgent);
        }
        if (get.timeoutMs > 0) {
            request.setTransferTimeout(get.timeoutMs);
        }
        if (get.allowRedirect) {
            // Every hop is judged before it is followed: the first request's rule holds for all.
            request.setAttribute(
                QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        }
        QNetworkReply* reply = m_manager->get(request);
        state->reply = reply;
        if (get.allowRedirect) {
            QObject::connect(reply, &QNetworkReply::redirected, reply,
                [state, allow = get.allowRedirect, from = get.url](const QUrl& target) {
                    QNetworkReply* r = state->reply.data();
                    if (state->over || !r) {
                        return;
                    }
                    const QUrl next = r->url().resolved(target);
                    // Never from https to anything less, whatever the caller allows.
                    const bool lessSafe = r->url().scheme() == QStringLiteral("https")
                        && next.scheme() != QStringLiteral("https");
                    if (!lessSafe && allow(next)) {
                        Q_EMIT r->redirectAllowed();
                        return;
                    }
                    state->refusedRedirect = next.isEmpty() ? from : next;
                    r->abort(); // finished() reports it
                });
        }
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] { handOn(state); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [state] { finished(state); });
        return std::make_unique<QtNetworkTransfer>(state);
    }

private:
    static void finishedWithoutManager(const std::shared_ptr<TransferState>& t)
    {
        if (t->over) {
            return;
        }
        t->over = true;
        NetworkEnd end;
        end.error = QStringLiteral("no answer");
        if (t->callbacks.end) {
            t->callbacks.end(end);
        }
    }

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace

extern "C" __attribute__((visibility("default"))) NetworkAccess* malvory_network_make(
    int interface, QObject* owner)
{
    if (interface != networkModuleInterface) {
        return nullptr;
    }
    return new QtNetworkAccess(owner);
}

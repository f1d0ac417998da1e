#pragma once

// A small HTTP server on 127.0.0.1 for one test: answers each request by the first route whose path
// matches, and remembers every request target ("/v1/forecast?latitude=...") as sent.
#include "pump.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <functional>

class LoopbackHttp {
public:
    struct Answer {
        Answer() = default;
        Answer(int status_, QByteArray body_, bool never_ = false)
            : status(status_)
            , body(std::move(body_))
            , never(never_)
        {
        }
        int status = 200;
        QByteArray body;
        bool never = false; // accept the request and never answer
        QByteArray location; // sent as the Location header (a redirect, with a 3xx status)
        // Announce the whole body but send only its first this many bytes, then hold the connection
        // open without a word more (a server that trickles). Below 0: the whole body.
        qint64 sendFirst = -1;
    };

    // host: a loopback address (127.0.0.1 unless told).
    explicit LoopbackHttp(const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
    {
        m_server.listen(host, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    ~LoopbackHttp()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            delete socket.data();
        }
    }

    bool listening() const { return m_server.isListening(); }
    QUrl base() const
    {
        return QUrl(QStringLiteral("http://%1:%2")
                        .arg(m_server.serverAddress().toString())
                        .arg(m_server.serverPort()));
    }
    void route(const QString& path, Answer answer) { m_routes.insert(path, answer); }
    const QStringList& targets() const { return m_targets; }
    // Sends the next bytes of every answer held back by sendFirst.
    void sendMore(qint64 bytes)
    {
        for (auto& [socket, rest] : m_held) {
            if (socket) {
                socket->write(rest.left(bytes));
                rest.remove(0, bytes);
            }
        }
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.clear();
        const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        m_targets.append(target);
        const QString path = target.section(u'?', 0, 0);
        if (!m_routes.contains(path)) {
            respond(socket, { 404, "{}" });
            return;
        }
        const Answer answer = m_routes.value(path);
        if (!answer.never) {
            respond(socket, answer);
        }
    }
    void respond(QTcpSocket* socket, const Answer& answer)
    {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n"
            + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty()) {
            reply += "Location: " + answer.location + "\r\n";
        }
        reply += "\r\n";
        if (answer.sendFirst >= 0) {
            socket->write(reply + answer.body.left(answer.sendFirst));
            m_held.append({ socket, answer.body.mid(answer.sendFirst) });
            return;
        }
        socket->write(reply + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held; // what held answers have yet to send
    QList<QPointer<QTcpSocket>> m_sockets;
    QStringList m_targets;
};

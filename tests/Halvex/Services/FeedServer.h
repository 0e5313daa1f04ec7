#pragma once

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace halvex::test {

// A one-answer-per-connection HTTP server on 127.0.0.1 that serves whatever the
// test sets and records the request lines it got.
class FeedServer {
public:
    FeedServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl base(const QString& path = QStringLiteral("/feed")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void answer(int status, QByteArray body)
    {
        m_status = status;
        m_body = std::move(body);
        m_declaredLength.reset();
        m_sayLength = true;
        m_keepOpen = false;
    }
    // Answers with `body` under a Content-Length of `declaredLength` (none
    // without one) and keeps the connection open, as a server in the middle of
    // a long body does.
    void answerPart(QByteArray body, std::optional<qint64> declaredLength)
    {
        answer(200, std::move(body));
        m_declaredLength = declaredLength;
        m_sayLength = declaredLength.has_value();
        m_keepOpen = true;
    }
    // Answers without a Content-Length: the body ends where the connection does.
    void answerUntilClose(QByteArray body)
    {
        answer(200, std::move(body));
        m_sayLength = false;
    }

    QStringList requests;

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll();
            if (!m_pending[socket].contains("\r\n\r\n"))
                return;
            requests.append(QString::fromLatin1(m_pending[socket].left(m_pending[socket].indexOf("\r\n"))));
            m_pending.remove(socket);
            QByteArray response = "HTTP/1.1 " + QByteArray::number(m_status) + " Whatever\r\n";
            response += "Content-Type: application/json\r\nConnection: close\r\n";
            if (m_sayLength)
                response += "Content-Length: " + QByteArray::number(m_declaredLength.value_or(m_body.size())) + "\r\n";
            response += "\r\n" + m_body;
            socket->write(response);
            if (!m_keepOpen)
                socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_status = 200;
    QByteArray m_body;
    std::optional<qint64> m_declaredLength;
    bool m_sayLength = true;
    bool m_keepOpen = false;
};

} // namespace halvex::test

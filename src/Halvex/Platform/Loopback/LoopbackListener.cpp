#include "Halvex/Platform/Loopback/LoopbackListener.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace halvex {

namespace {

// Qt's server binds and listens (and words its failures); the accepting is
// done here, all that waits at once, so the receiver learns which connections
// came together.
class TcpListener final : public QTcpServer, public LoopbackListener {
public:
    explicit TcpListener(std::uint16_t port) : m_port(port) { }
    // The notifier goes before the socket it watches is closed.
    ~TcpListener() override { delete m_ready; }

    std::optional<Failure> listen(
        std::function<void(int, bool)> accepted, std::function<void(const QString&)> failed) override
    {
        m_accepted = std::move(accepted);
        m_failed = std::move(failed);
        // A burst of clients, or all that came while the process was stopped, waits in the kernel's queue (in
        // the order they came) instead of retrying its handshake seconds later, behind newer clients. The
        // kernel caps the size at net.core.somaxconn.
        setListenBacklogSize(4096);
        // Address reuse is on (Qt's default on Unix), so the port can be bound
        // again while earlier connections on it are still closing.
        if (!QTcpServer::listen(QHostAddress(QHostAddress::LocalHost), m_port))
            return Failure{ errorString(), serverError() == QAbstractSocket::AddressInUseError };
        pauseAccepting();
        m_ready = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        QObject::connect(m_ready, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
        return std::nullopt;
    }

private:
    void acceptWaiting()
    {
        m_batch.clear();
        for (;;) {
            const int socket
                = ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket >= 0) {
                m_batch.push_back(socket);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue; // that client gave up; others may wait
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        // The receiver may drop the listener from its callback: the batch is handed over from a copy.
        const std::vector<int> batch = std::move(m_batch);
        const std::function<void(int, bool)> accepted = m_accepted;
        for (std::size_t i = 0; i < batch.size(); ++i)
            accepted(batch[i], i + 1 < batch.size());
    }

    void fail(const QString& description)
    {
        m_ready->setEnabled(false);
        close();
        // Reported from the event loop, so the receiver may drop the listener.
        QTimer::singleShot(0, this, [failed = m_failed, description] { failed(description); });
    }

    std::uint16_t m_port;
    std::function<void(int, bool)> m_accepted;
    std::function<void(const QString&)> m_failed;
    QSocketNotifier* m_ready = nullptr;
    std::vector<int> m_batch;
};

class SystemFactory final : public LoopbackListenerFactory {
public:
    explicit SystemFactory(std::uint16_t port) : m_port(port) { }

    std::uint16_t port() const override { return m_port; }
    std::unique_ptr<LoopbackListener> make() override { return std::make_unique<TcpListener>(m_port); }

private:
    std::uint16_t m_port;
};

class RefusingListener final : public LoopbackListener {
public:
    std::optional<Failure> listen(std::function<void(int, bool)>, std::function<void(const QString&)>) override
    {
        return Failure{ QStringLiteral("The server does not run in this mode"), false };
    }
};

class InertFactory final : public LoopbackListenerFactory {
public:
    explicit InertFactory(std::uint16_t port) : m_port(port) { }

    std::uint16_t port() const override { return m_port; }
    std::unique_ptr<LoopbackListener> make() override { return std::make_unique<RefusingListener>(); }

private:
    std::uint16_t m_port;
};

} // namespace

std::unique_ptr<LoopbackListenerFactory> LoopbackListenerFactory::system(std::uint16_t port)
{
    return std::make_unique<SystemFactory>(port);
}

std::unique_ptr<LoopbackListenerFactory> LoopbackListenerFactory::inert(std::uint16_t port)
{
    return std::make_unique<InertFactory>(port);
}

} // namespace halvex

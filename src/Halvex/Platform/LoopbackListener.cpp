#include "Halvex/Platform/LoopbackListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

namespace halvex {

namespace {

class TcpListener final : public QTcpServer, public LoopbackListener {
public:
    explicit TcpListener(std::uint16_t port) : m_port(port) { }

    std::optional<Failure> listen(
        std::function<void(int)> accepted, std::function<void(const QString&)> failed) override
    {
        m_accepted = std::move(accepted);
        // A burst of clients waits in the kernel's queue instead of retrying its handshake a second later.
        setListenBacklogSize(256);
        // Address reuse is on (Qt's default on Unix), so the port can be bound
        // again while earlier connections on it are still closing.
        if (!QTcpServer::listen(QHostAddress(QHostAddress::LocalHost), m_port))
            return Failure{ errorString(), serverError() == QAbstractSocket::AddressInUseError };
        QObject::connect(this, &QTcpServer::acceptError, this, [this, failed = std::move(failed)] {
            const QString description = errorString();
            close();
            // Reported from the event loop, so the receiver may drop the listener.
            QTimer::singleShot(0, this, [failed, description] { failed(description); });
        });
        return std::nullopt;
    }

protected:
    void incomingConnection(qintptr socket) override { m_accepted(static_cast<int>(socket)); }

private:
    std::uint16_t m_port;
    std::function<void(int)> m_accepted;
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
    std::optional<Failure> listen(std::function<void(int)>, std::function<void(const QString&)>) override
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

#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace halvex {

// A TCP listener on the IPv4 loopback address only (never on every address),
// in the main thread. Each accepted connection is handed over as its bare
// socket, which the receiver then owns and closes; no object is made for it.
// The connections waiting at one moment are accepted together and handed over
// one after another, each with whether more of them follow at once (`more`).
// Dropping the listener stops listening.
class LoopbackListener {
public:
    struct Failure {
        QString description;
        bool addressInUse = false; // another program holds the port
    };

    virtual ~LoopbackListener() = default;

    // Starts listening; none when it listens, else why not. `failed` reports a
    // later failure, after which the listener accepts nothing more.
    virtual std::optional<Failure> listen(
        std::function<void(int socket, bool more)> accepted, std::function<void(const QString& description)> failed)
        = 0;
};

// Makes listeners on one port.
class LoopbackListenerFactory {
public:
    virtual ~LoopbackListenerFactory() = default;

    virtual std::uint16_t port() const = 0;
    virtual std::unique_ptr<LoopbackListener> make() = 0;

    // Real listeners on 127.0.0.1:port.
    static std::unique_ptr<LoopbackListenerFactory> system(std::uint16_t port);
    // Listeners that refuse to listen, for the modes that serve nothing.
    static std::unique_ptr<LoopbackListenerFactory> inert(std::uint16_t port);
};

} // namespace halvex

#pragma once

#include "Halvex/Platform/Loopback/LoopbackListener.h"

#include <memory>

namespace halvex {

// Listeners that open no socket: they listen (or refuse, when `refusal` is
// set) and accept nothing; the test fails the live one by hand.
class FakeLoopbackListenerFactory final : public LoopbackListenerFactory {
public:
    struct State {
        std::optional<LoopbackListener::Failure> refusal;
        int listens = 0; // listen() calls that succeeded
        int live = 0; // listeners that listen now
        std::function<void(const QString&)> failLive;
    };

    explicit FakeLoopbackListenerFactory(std::uint16_t port = 1) : m_port(port) { }

    std::uint16_t port() const override { return m_port; }
    std::unique_ptr<LoopbackListener> make() override { return std::make_unique<Listener>(state); }

    std::shared_ptr<State> state = std::make_shared<State>();

private:
    class Listener final : public LoopbackListener {
    public:
        explicit Listener(std::shared_ptr<State> state) : m_state(std::move(state)) { }
        ~Listener() override
        {
            if (m_listening)
                --m_state->live;
        }
        std::optional<Failure> listen(
            std::function<void(int, bool)>, std::function<void(const QString&)> failed) override
        {
            if (m_state->refusal)
                return m_state->refusal;
            ++m_state->listens;
            ++m_state->live;
            m_listening = true;
            m_state->failLive = std::move(failed);
            return std::nullopt;
        }

    private:
        std::shared_ptr<State> m_state;
        bool m_listening = false;
    };

    std::uint16_t m_port;
};

} // namespace halvex

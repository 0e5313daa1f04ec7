#pragma once

#include "Halvex/Platform/HotKey/GlobalHotKey.h"

#include <QObject>

#include <functional>

namespace halvex {

// Pressed by hand; for tests.
class FakeGlobalHotKey final : public GlobalHotKey {
public:
    explicit FakeGlobalHotKey(std::function<void()> action) : m_action(std::move(action)) { }
    bool isRegistered() const override { return registered; }
    bool isBoundByDesktop() const override { return boundByDesktop; }
    QString triggerDescription() const override { return trigger; }
    // Runs the action on the main thread's next turn, as a real press would.
    void press();

    bool registered = true;
    bool boundByDesktop = false;
    QString trigger;

private:
    std::function<void()> m_action;
    QObject m_context;
};

} // namespace halvex

#pragma once

#include "Halvex/Platform/Window/CompositorWatch.h"

namespace halvex {

// A compositing manager that comes and goes when the test says so.
class FakeCompositorWatch final : public CompositorWatch {
    Q_OBJECT

public:
    explicit FakeCompositorWatch(bool active = true, QObject* parent = nullptr)
        : CompositorWatch(parent), m_active(active)
    {
    }

    bool isActive() const override { return m_active; }
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        Q_EMIT changed(active);
    }

private:
    bool m_active;
};

} // namespace halvex

#pragma once

#include "Halvex/Platform/Window/Screens.h"

namespace halvex {

// Displays set by hand; for tests.
class FakeScreenSource final : public ScreenSource {
    Q_OBJECT

public:
    explicit FakeScreenSource(std::vector<ScreenInfo> screens = {}, QObject* parent = nullptr)
        : ScreenSource(parent), m_screens(std::move(screens))
    {
    }

    std::vector<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> primary() const override;

    // Replaces the displays and announces the change.
    void setScreens(std::vector<ScreenInfo> screens);

private:
    std::vector<ScreenInfo> m_screens;
};

} // namespace halvex

/*
 * Holds a list of displays whose first entry counts as the primary one; an empty list has none.
 */
#include "support/fakes/FakeScreenSource.h"

namespace halvex {

std::optional<ScreenInfo> FakeScreenSource::primary() const
{
    if (m_screens.empty())
        return std::nullopt;
    return m_screens.front();
}

void FakeScreenSource::setScreens(std::vector<ScreenInfo> screens)
{
    m_screens = std::move(screens);
    Q_EMIT changed();
}

} // namespace halvex

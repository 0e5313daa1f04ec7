/*
 * Stores each new pointer state before emitting, so slots that read position() or
 * anyButtonPressed() see the new value.
 */
#include "support/fakes/FakePointerSource.h"

namespace halvex {

void FakePointerSource::moveTo(QPoint position)
{
    m_position = position;
    Q_EMIT moved();
}

void FakePointerSource::setButtonDown(bool down)
{
    m_buttonDown = down;
    if (down)
        Q_EMIT pressed();
    else
        Q_EMIT moved();
}

void FakePointerSource::click()
{
    setButtonDown(true);
    setButtonDown(false);
}

} // namespace halvex

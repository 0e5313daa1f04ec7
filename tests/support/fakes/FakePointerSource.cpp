#include "support/fakes/FakePointerSource.h"

namespace halvex {

void FakePointer::moveTo(QPoint position)
{
    m_position = position;
    Q_EMIT moved();
}

void FakePointer::setButtonDown(bool down)
{
    m_buttonDown = down;
    if (down)
        Q_EMIT pressed();
    else
        Q_EMIT moved();
}

void FakePointer::click()
{
    setButtonDown(true);
    setButtonDown(false);
}

} // namespace halvex

#pragma once

#include "Halvex/Platform/Window/PointerSource.h"

namespace halvex {

// A pointer moved by hand; for tests.
class FakePointerSource final : public PointerSource {
    Q_OBJECT

public:
    using PointerSource::PointerSource;

    QPoint position() const override { return m_position; }
    bool anyButtonPressed() const override { return m_buttonDown; }

    // Moves the pointer and reports the movement.
    void moveTo(QPoint position);
    // Sets the position without reporting anything.
    void place(QPoint position) { m_position = position; }
    // Presses the button (reported as a press), or releases it (reported as a move).
    void setButtonDown(bool down);
    // A click: press, then release.
    void click();

private:
    QPoint m_position;
    bool m_buttonDown = false;
};

} // namespace halvex

#pragma once

#include "Halvex/Platform/Audio/EventSound.h"

#include <QStringList>

namespace halvex {

// Records the events it was asked to sound.
class FakeEventSound final : public EventSound {
public:
    void play(const QString& eventId) override { played << eventId; }
    QStringList played;
};

} // namespace halvex

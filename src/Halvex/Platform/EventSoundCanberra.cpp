// Theme sounds through libcanberra, which finds the file of an event in the
// desktop's sound theme (falling back to the freedesktop theme) and plays it
// on a thread of its own.
#include "Halvex/Platform/EventSound.h"

#include <canberra.h>

namespace halvex {

namespace {

class CanberraEventSound final : public EventSound {
public:
    CanberraEventSound()
    {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        ca_context_change_props(
            m_context, CA_PROP_APPLICATION_NAME, "Orvane", CA_PROP_APPLICATION_ID, "org.orvane.Orvane", nullptr);
    }

    ~CanberraEventSound() override
    {
        if (m_context)
            ca_context_destroy(m_context);
    }

    void play(const QString& eventId) override
    {
        if (!m_context)
            return;
        const QByteArray id = eventId.toUtf8();
        // A missing sound or server is an error code, nothing else.
        ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    }

private:
    ca_context* m_context = nullptr;
};

} // namespace

std::unique_ptr<EventSound> EventSound::system()
{
    return std::make_unique<CanberraEventSound>();
}

} // namespace halvex

// Theme sounds through libcanberra, which finds the file of an event in the
// desktop's sound theme (falling back to the freedesktop theme) and plays it
// on a thread of its own.
#include "Halvex/Platform/Audio/EventSound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace halvex {

namespace {

// libcanberra plays each sound on a detached thread of its driver module
// (libcanberra-alsa.so and the like) and unloads the module when its context is
// destroyed. Destroying a context while a sound plays stops that player, but the
// player thread can still be returning through the module's code when the
// module goes, and then faults on unmapped memory. So the driver modules loaded
// by now stay loaded for the rest of the process: each gets a reference of ours
// that is never given back.
void keepDriverModulesLoaded()
{
    std::vector<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const char* path = info->dlpi_name;
            const char* slash = path ? std::strrchr(path, '/') : nullptr;
            if (slash && std::strncmp(slash + 1, "libcanberra-", 12) == 0)
                static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            return 0;
        },
        &modules);
    // Outside the iteration, which holds the loader's lock.
    for (const std::string& module : modules) {
        [[maybe_unused]] void* kept = dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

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
        if (!m_context)
            return;
        if (m_played)
            keepDriverModulesLoaded();
        ca_context_destroy(m_context);
    }

    void play(const QString& eventId) override
    {
        if (!m_context)
            return;
        const QByteArray id = eventId.toUtf8();
        // A missing sound or server is an error code, nothing else.
        ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
        m_played = true;
    }

private:
    ca_context* m_context = nullptr;
    bool m_played = false;
};

// Silent.
class InertEventSound final : public EventSound {
public:
    void play(const QString&) override { }
};

} // namespace

std::unique_ptr<EventSound> EventSound::system()
{
    return std::make_unique<CanberraEventSound>();
}

std::unique_ptr<EventSound> EventSound::inert()
{
    return std::make_unique<InertEventSound>();
}

} // namespace halvex

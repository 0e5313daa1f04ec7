#include "Halvex/Platform/SoundServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvex::test {

namespace {

std::unique_ptr<SoundServer> g_server;
bool g_tried = false;

// Ends the server after the last test, while the application object still lives.
class SoundServerEnvironment final : public testing::Environment {
public:
    void TearDown() override { g_server.reset(); }
};

[[maybe_unused]] testing::Environment* const g_environment
    = testing::AddGlobalTestEnvironment(new SoundServerEnvironment);

} // namespace

SoundServer* sharedSoundServer()
{
    if (!g_tried) {
        g_tried = true;
        auto server = std::make_unique<SoundServer>();
        if (server->start())
            g_server = std::move(server);
    }
    return g_server.get();
}

} // namespace halvex::test

// Fuzzes what the app reads from coding agents and their configuration: hook
// payloads, the tail of a transcript, and the agents' own configuration files
// that connecting and disconnecting rewrite. The first byte picks the reader
// and the agent; the rest is the input.
//
// A configuration that connecting accepts must then count as connected, must
// not change when connected again, and must count as disconnected after
// disconnecting; everything else may be refused, but only with an exception.
#include "HalvexCore/Agents/AgentEvent.h"
#include "HalvexCore/Agents/AgentHookConfig.h"
#include "HalvexCore/Agents/AgentTranscript.h"
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

using namespace halvex;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void hookPayload(const std::string& text, AgentKind kind)
{
    const nlohmann::json payload = nlohmann::json::parse(text, nullptr, false);
    if (payload.is_discarded())
        return;
    const std::optional<AgentEvent> event = AgentEvent::parse(payload, kind);
    if (event)
        check(AgentEvent::parse(payload, kind) == event);
}

void configuration(const std::string& text, AgentKind kind)
{
    const std::string command = AgentHookConfig::command("/usr/bin/orvane", kind);
    std::string installed;
    try {
        installed = AgentHookConfig::install(text, command, kind);
    } catch (const std::exception&) {
        return;
    }
    check(AgentHookConfig::isInstalled(installed));
    check(AgentHookConfig::install(installed, command, kind) == installed);
    check(!AgentHookConfig::isInstalled(AgentHookConfig::uninstall(installed)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const AgentKind kind = (data[0] & 1) ? AgentKind::codex : AgentKind::claude;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch ((data[0] >> 1) % 3) {
    case 0:
        hookPayload(text, kind);
        break;
    case 1:
        AgentTranscript::summarize(text);
        break;
    default:
        configuration(text, kind);
        break;
    }
    return 0;
}

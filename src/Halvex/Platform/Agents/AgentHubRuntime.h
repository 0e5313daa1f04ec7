#pragma once

#include "HalvexCore/Agents/AgentHubSeams.h"

#include <filesystem>
#include <memory>

namespace halvex {

// The program's fillings of the agent hub's seams: the agent socket and the
// threads that read transcripts.
namespace AgentHubRuntime {

// Hook requests from the agent socket at `path`; its folder is created on start.
std::unique_ptr<AgentRequestSource> socketRequests(std::filesystem::path path);
// The program's one low-priority thread pool for transcript reads.
AgentBackground& background();
// That pool, as a slot of the platform holds it.
std::unique_ptr<AgentBackground> sharedBackground();

} // namespace AgentHubRuntime

} // namespace halvex

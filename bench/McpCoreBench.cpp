// Speed of the JSON-RPC MCP core answering tools/list over a twelve-tool table.
#include "HalvexCore/Mcp/MCPServerCore.h"

#include <benchmark/benchmark.h>

using namespace halvex;
using Json = nlohmann::json;

namespace {

MCPServerCore makeCore()
{
    const Json reference = {
        { "id", { { "type", "string" }, { "description", "Task id from list_tasks" } } },
        { "title", { { "type", "string" }, { "description", "Part of the task title, if the id is unknown" } } },
    };
    std::vector<MCPTool> tools;
    for (int i = 0; i < 12; ++i) {
        Json properties = reference;
        properties["when"] = { { "type", "string" } };
        tools.emplace_back("tool_" + std::to_string(i),
            "Change when a task is due. 'when' is natural language like 'tomorrow', 'friday 3pm', or 'inbox' to "
            "remove the date.",
            MCPTool::schema(properties, { "when" }), [](const Json&) { return std::string("ok"); });
    }
    return MCPServerCore("halvex", "1.0", std::string("Orvane is the user's notch to-do list."), std::move(tools));
}

void toolsList(benchmark::State& state)
{
    const MCPServerCore core = makeCore();
    const std::string body = R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})";
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        std::optional<std::string> reply = core.handle(body);
        replyBytes = reply->size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
BENCHMARK(toolsList);

void toolsCall(benchmark::State& state)
{
    const MCPServerCore core = makeCore();
    const std::string body
        = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tool_11","arguments":{"id":"A1B2","when":"tomorrow"}}})";
    for (auto _ : state) {
        std::optional<std::string> reply = core.handle(body);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(toolsCall);

} // namespace

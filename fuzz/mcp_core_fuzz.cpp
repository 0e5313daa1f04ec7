// Fuzzes the JSON-RPC MCP core with a small tool table. Every reply must be
// valid JSON, written compactly with sorted keys, and echo the request's id;
// the core's own reading of the text must agree with the JSON library's.
#include "HalvexCore/Foundation/CompactJson.h"
#include "HalvexCore/Mcp/JsonScan.h"
#include "HalvexCore/Mcp/MCPServerCore.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace halvex;
using Json = nlohmann::json;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const MCPServerCore& core()
{
    static const MCPServerCore instance("halvex", "1.0", std::string("Fuzzing."),
        {
            MCPTool("echo", "Replies with its arguments.",
                MCPTool::schema({ { "text", { { "type", "string" } } } }, { "text" }),
                [](const Json& arguments) { return CompactJson::write(arguments); }),
            MCPTool("text", "Replies with the raw bytes of its text argument, cut in half.", MCPTool::schema({}),
                [](const Json& arguments) {
                    const auto text = arguments.find("text");
                    if (text == arguments.end() || !text->is_string())
                        throw MCPToolError("text is required");
                    const std::string& value = text->get_ref<const std::string&>();
                    return value.substr(0, value.size() / 2); // may split a UTF-8 sequence
                }),
            MCPTool("fail", "Fails.", MCPTool::schema({}),
                [](const Json&) -> std::string { throw std::runtime_error("failed \xFF"); }),
        });
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> reply = core().handle(body);

    // A version with batches answers a batch with an array of replies, or one error, or nothing.
    if (const std::optional<std::string> batchReply = core().handle(body, "2025-03-26")) {
        const Json parsed = Json::parse(*batchReply, nullptr, false);
        check(!parsed.is_discarded() && (parsed.is_object() || (parsed.is_array() && !parsed.empty())));
        if (parsed.is_array()) {
            for (const Json& one : parsed)
                check(one.is_object() && one.size() == 3 && one.value("jsonrpc", "") == "2.0");
        }
    }

    const Json request = Json::parse(body.begin(), body.end(), nullptr, false);
    // The core reads the envelope in place: it must accept exactly what the JSON library accepts, and make the
    // library's document of it.
    const std::optional<std::string_view> scanned = JsonScan::check(body);
    check(scanned.has_value() == !request.is_discarded());
    if (scanned)
        check(JsonScan::document(*scanned).dump() == request.dump());
    if (!reply) {
        // Only a readable object without a request id goes unanswered.
        check(!request.is_discarded() && request.is_object());
        const auto id = request.find("id");
        check(id == request.end() || id->is_null() || request.contains("result") || request.contains("error"));
        return 0;
    }

    const Json parsed = Json::parse(*reply, nullptr, false);
    check(!parsed.is_discarded() && parsed.is_object());
    check(parsed.size() == 3 && parsed.value("jsonrpc", "") == "2.0" && parsed.contains("id"));
    check(parsed.contains("result") != parsed.contains("error"));

    // Only ids that are strings, numbers or null are echoed.
    const Json& id = parsed["id"];
    if (!request.is_discarded() && request.is_object() && request.contains("id")
        && (request["id"].is_string() || request["id"].is_number()))
        check(CompactJson::write(id) == CompactJson::write(request["id"]));
    else
        check(id.is_null());
    // Numbers keep their sent form in the id; everything else is written canonically.
    if (!id.is_number())
        check(CompactJson::write(parsed) == *reply);
    return 0;
}

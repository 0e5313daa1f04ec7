#include "HalvexCore/Mcp/MCPServerCore.h"

#include "HalvexCore/Foundation/CompactJson.h"
#include "HalvexCore/Mcp/JsonScan.h"

#include <algorithm>

namespace halvex {

namespace {

using Json = nlohmann::json;

constexpr int parseErrorCode = -32700;
constexpr int invalidRequestCode = -32600;
constexpr int methodNotFoundCode = -32601;
constexpr int invalidParamsCode = -32602;
constexpr int internalErrorCode = -32603;

// The last resort when not even an error reply can be built.
constexpr std::string_view internalErrorReply
    = R"({"error":{"code":-32603,"message":"Internal error"},"id":null,"jsonrpc":"2.0"})";

// The request's id as it goes back into the reply: a number exactly as sent
// (1.0 stays 1.0, -0 stays -0, and no digit of a long number is lost),
// anything else written compactly.
std::string echoedId(std::string_view id)
{
    switch (JsonScan::kind(id)) {
    case JsonScan::Kind::number:
    case JsonScan::Kind::boolean:
    case JsonScan::Kind::null:
        return std::string(id);
    case JsonScan::Kind::string: {
        std::string text;
        CompactJson::appendString(text, JsonScan::text(id));
        return text;
    }
    case JsonScan::Kind::object:
    case JsonScan::Kind::array:
        break;
    }
    return CompactJson::write(JsonScan::document(id));
}

// The text of a string member; nothing for any other value.
std::optional<std::string> textOf(const std::optional<std::string_view>& value)
{
    if (!value || JsonScan::kind(*value) != JsonScan::Kind::string)
        return std::nullopt;
    return JsonScan::text(*value);
}

} // namespace

Json MCPTool::schema(Json properties, const std::vector<std::string>& required)
{
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties.is_null() ? Json::object() : std::move(properties);
    if (!required.empty())
        schema["required"] = required;
    return schema;
}

MCPServerCore::MCPServerCore(
    std::string name, std::string version, std::optional<std::string> instructions, std::vector<MCPTool> tools)
    : m_name(std::move(name)),
      m_version(std::move(version)),
      m_instructions(std::move(instructions)),
      m_tools(std::move(tools))
{
    m_toolsListResult = R"({"tools":[)";
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        const MCPTool& tool = m_tools[i];
        if (i > 0)
            m_toolsListResult += ',';
        m_toolsListResult += R"({"description":)";
        CompactJson::appendString(m_toolsListResult, tool.description());
        m_toolsListResult += R"(,"inputSchema":)";
        CompactJson::append(m_toolsListResult, tool.inputSchema());
        m_toolsListResult += R"(,"name":)";
        CompactJson::appendString(m_toolsListResult, tool.name());
        m_toolsListResult += '}';
    }
    m_toolsListResult += "]}";
}

std::optional<std::string> MCPServerCore::handle(std::string_view body) const
{
    return answer(body, Preparation::run, nullptr);
}

std::optional<std::string> MCPServerCore::handleUnlessPreparing(std::string_view body, const MCPTool*& toPrepare) const
{
    toPrepare = nullptr;
    return answer(body, Preparation::defer, &toPrepare);
}

std::optional<std::string> MCPServerCore::handlePrepared(std::string_view body) const
{
    return answer(body, Preparation::skip, nullptr);
}

std::optional<std::string> MCPServerCore::answer(
    std::string_view body, Preparation preparation, const MCPTool** toPrepare) const
{
    std::string idText = "null";
    try {
        return dispatch(body, idText, preparation, toPrepare);
    } catch (...) {
        if (toPrepare)
            *toPrepare = nullptr;
        try {
            return error(idText, internalErrorCode, "Internal error");
        } catch (...) {
            return std::string(internalErrorReply);
        }
    }
}

const MCPTool* MCPServerCore::findTool(std::string_view params) const
{
    const std::string toolName = textOf(JsonScan::members<1>(params, { "name" })[0]).value_or(std::string());
    const auto tool = std::find_if(
        m_tools.begin(), m_tools.end(), [&](const MCPTool& candidate) { return candidate.name() == toolName; });
    return tool == m_tools.end() ? nullptr : &*tool;
}

std::optional<std::string> MCPServerCore::dispatch(
    std::string_view body, std::string& idText, Preparation preparation, const MCPTool** toPrepare) const
{
    // The envelope is read in place; only a called tool's arguments become a document.
    const std::optional<std::string_view> message = JsonScan::check(body);
    if (!message
        || !(JsonScan::kind(*message) == JsonScan::Kind::object || JsonScan::kind(*message) == JsonScan::Kind::array))
        return error(idText, parseErrorCode, "Parse error");
    if (JsonScan::kind(*message) == JsonScan::Kind::array)
        return error(idText, invalidRequestCode, "Batch requests are not supported");

    const auto [id, method, paramsMember, resultMember, errorMember]
        = JsonScan::members<5>(*message, { "id", "method", "params", "result", "error" });
    if (id)
        idText = echoedId(*id);

    const std::optional<std::string> name = textOf(method);
    if (!name) {
        if (!id)
            return std::nullopt;
        if (resultMember || errorMember)
            return std::nullopt; // the client's answer to a request: nothing to say
        return error(idText, invalidRequestCode, "Invalid request");
    }
    if (!id || JsonScan::kind(*id) == JsonScan::Kind::null)
        return std::nullopt; // a notification is never carried out

    const std::string_view params
        = paramsMember && JsonScan::kind(*paramsMember) == JsonScan::Kind::object ? *paramsMember : "{}";
    if (*name == "initialize")
        return result(idText, initializeResult(params));
    if (*name == "ping")
        return result(idText, "{}");
    if (*name == "tools/list")
        return result(idText, m_toolsListResult);
    if (*name == "tools/call")
        return callTool(params, idText, preparation, toPrepare);
    return error(idText, methodNotFoundCode, "Method not found: " + *name);
}

std::string MCPServerCore::initializeResult(std::string_view params) const
{
    std::string_view version = supportedProtocolVersions.front();
    const std::optional<std::string> requested = textOf(JsonScan::members<1>(params, { "protocolVersion" })[0]);
    if (requested) {
        const auto supported
            = std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(), *requested);
        if (supported != supportedProtocolVersions.end())
            version = *supported;
    }
    Json result = {
        { "protocolVersion", version },
        { "capabilities", { { "tools", { { "listChanged", false } } } } },
        { "serverInfo", { { "name", m_name }, { "version", m_version } } },
    };
    if (m_instructions)
        result["instructions"] = *m_instructions;
    return CompactJson::write(result);
}

std::optional<std::string> MCPServerCore::callTool(
    std::string_view params, const std::string& idText, Preparation preparation, const MCPTool** toPrepare) const
{
    const auto [nameMember, argumentsMember] = JsonScan::members<2>(params, { "name", "arguments" });
    const MCPTool* tool = findTool(params);
    if (!tool)
        return error(idText, invalidParamsCode, "Unknown tool: " + textOf(nameMember).value_or(std::string()));

    if (preparation == Preparation::defer && tool->prepare()) {
        *toPrepare = tool;
        return std::nullopt;
    }

    const Json arguments = argumentsMember && JsonScan::kind(*argumentsMember) == JsonScan::Kind::object
        ? JsonScan::document(*argumentsMember)
        : Json::object();

    std::string text;
    bool isError = false;
    try {
        if (preparation == Preparation::run && tool->prepare())
            tool->prepare()([] {});
        text = tool->handler()(arguments);
    } catch (const MCPToolError& failure) {
        text = failure.message();
        isError = true;
    } catch (const std::exception& failure) {
        text = failure.what();
        isError = true;
    } catch (...) {
        text = "Unknown error";
        isError = true;
    }

    std::string content = R"({"content":[{"text":)";
    CompactJson::appendString(content, text);
    content += R"(,"type":"text"}],"isError":)";
    content += isError ? "true}" : "false}";
    return result(idText, content);
}

std::string MCPServerCore::result(const std::string& idText, std::string_view resultJson)
{
    std::string reply;
    reply.reserve(40 + idText.size() + resultJson.size());
    reply += R"({"id":)";
    reply += idText;
    reply += R"(,"jsonrpc":"2.0","result":)";
    reply += resultJson;
    reply += '}';
    return reply;
}

std::string MCPServerCore::error(const std::string& idText, int code, std::string_view message)
{
    std::string reply = R"({"error":{"code":)";
    reply += std::to_string(code);
    reply += R"(,"message":)";
    CompactJson::appendString(reply, message);
    reply += R"(},"id":)";
    reply += idText;
    reply += R"(,"jsonrpc":"2.0"})";
    return reply;
}

} // namespace halvex

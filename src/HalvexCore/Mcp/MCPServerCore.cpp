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
// (1.0 stays 1.0, -0 stays -0, and no digit of a long number is lost), null,
// or a string written compactly.
std::string echoedId(std::string_view id)
{
    if (JsonScan::kind(id) != JsonScan::Kind::string)
        return std::string(id);
    std::string text;
    CompactJson::appendString(text, JsonScan::text(id));
    return text;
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

bool MCPServerCore::acceptsBatches(std::string_view protocolVersion)
{
    return protocolVersion != supportedProtocolVersions.front();
}

std::optional<std::string> MCPServerCore::handle(std::string_view body, std::string_view protocolVersion) const
{
    return answer(body, protocolVersion, Preparation::run, nullptr);
}

std::optional<std::string> MCPServerCore::handleUnlessPreparing(
    std::string_view body, const MCPTool*& toPrepare, std::string_view protocolVersion) const
{
    toPrepare = nullptr;
    return answer(body, protocolVersion, Preparation::defer, &toPrepare);
}

std::optional<std::string> MCPServerCore::handlePrepared(std::string_view body, std::string_view protocolVersion) const
{
    return answer(body, protocolVersion, Preparation::skip, nullptr);
}

std::optional<std::string> MCPServerCore::answer(
    std::string_view body, std::string_view protocolVersion, Preparation preparation, const MCPTool** toPrepare) const
{
    try {
        // The envelope is read in place; only a called tool's arguments become a document.
        const std::optional<std::string_view> message = JsonScan::check(body);
        if (!message
            || !(JsonScan::kind(*message) == JsonScan::Kind::object
                || JsonScan::kind(*message) == JsonScan::Kind::array))
            return error("null", parseErrorCode, "Parse error");
        if (JsonScan::kind(*message) == JsonScan::Kind::object)
            return answerMessage(*message, preparation, toPrepare);
        if (!acceptsBatches(protocolVersion))
            return error("null", invalidRequestCode, "Batch requests are not supported");
        return answerBatch(*message, preparation, toPrepare);
    } catch (...) {
        if (toPrepare)
            *toPrepare = nullptr;
        return std::string(internalErrorReply);
    }
}

// Each message of a batch is answered as if it came alone, in order, and the
// replies come back together; a batch of notifications and responses alone gets none.
std::optional<std::string> MCPServerCore::answerBatch(
    std::string_view batch, Preparation preparation, const MCPTool** toPrepare) const
{
    const std::vector<std::string_view> messages = JsonScan::elements(batch);
    if (messages.empty())
        return error("null", invalidRequestCode, "Invalid request");
    if (messages.size() > maxBatchMessages)
        return error(
            "null", invalidRequestCode, "Batch too large: at most " + std::to_string(maxBatchMessages) + " messages");
    if (preparation == Preparation::defer) {
        // Nothing of the batch runs before the preparation one of its calls waits for.
        for (const std::string_view message : messages) {
            if (const MCPTool* tool = preparingCall(message)) {
                *toPrepare = tool;
                return std::nullopt;
            }
        }
    }
    std::string replies;
    for (const std::string_view message : messages) {
        const std::optional<std::string> reply = JsonScan::kind(message) == JsonScan::Kind::object
            ? answerMessage(message, preparation, nullptr)
            : error("null", invalidRequestCode, "Invalid request");
        if (!reply)
            continue;
        replies += replies.empty() ? '[' : ',';
        replies += *reply;
    }
    if (replies.empty())
        return std::nullopt;
    return replies + ']';
}

std::optional<std::string> MCPServerCore::answerMessage(
    std::string_view message, Preparation preparation, const MCPTool** toPrepare) const
{
    std::string idText = "null";
    try {
        return dispatch(message, idText, preparation, toPrepare);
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

namespace {

// JSON-RPC ids are strings, numbers or null.
bool isValidId(std::string_view id)
{
    const JsonScan::Kind kind = JsonScan::kind(id);
    return kind == JsonScan::Kind::string || kind == JsonScan::Kind::number || kind == JsonScan::Kind::null;
}

std::string_view paramsOf(const std::optional<std::string_view>& member)
{
    return member && JsonScan::kind(*member) == JsonScan::Kind::object ? *member : "{}";
}

} // namespace

const MCPTool* MCPServerCore::preparingCall(std::string_view message) const
{
    if (JsonScan::kind(message) != JsonScan::Kind::object)
        return nullptr;
    const auto [id, method, params] = JsonScan::members<3>(message, { "id", "method", "params" });
    if (!id || JsonScan::kind(*id) == JsonScan::Kind::null || !isValidId(*id) || textOf(method) != "tools/call")
        return nullptr;
    const MCPTool* tool = findTool(paramsOf(params));
    return tool && tool->prepare() ? tool : nullptr;
}

std::optional<std::string> MCPServerCore::dispatch(
    std::string_view message, std::string& idText, Preparation preparation, const MCPTool** toPrepare) const
{
    const auto [id, method, paramsMember, resultMember, errorMember]
        = JsonScan::members<5>(message, { "id", "method", "params", "result", "error" });
    // An id of another kind is no id to echo: the error that says so carries null.
    const bool validId = !id || isValidId(*id);
    if (id && validId)
        idText = echoedId(*id);

    const std::optional<std::string> name = textOf(method);
    if (!name) {
        if (!id)
            return std::nullopt;
        if (resultMember || errorMember)
            return std::nullopt; // the client's answer to a request: nothing to say
        return error(idText, invalidRequestCode, "Invalid request");
    }
    if (!validId)
        return error(idText, invalidRequestCode, "Invalid request");
    if (!id || JsonScan::kind(*id) == JsonScan::Kind::null)
        return std::nullopt; // a notification is never carried out

    const std::string_view params = paramsOf(paramsMember);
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

#include "HalvexCore/Mcp/MCPServerCore.h"

#include "HalvexCore/Mcp/CompactJson.h"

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

const Json& emptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

// Locating the raw text of the top-level "id" member in a body that is
// already known to be valid JSON, so a number id is echoed exactly as sent
// (1.0 stays 1.0, -0 stays -0, and no digit of a long number is lost).
class IdScanner {
public:
    explicit IdScanner(std::string_view text) : m_text(text) { }

    // The text of the last "id" member of the top-level object (the member a
    // JSON reader keeps when a key repeats), or nothing.
    std::optional<std::string_view> lastIdValue()
    {
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_pos = 3;
        skipSpace();
        if (!consume('{'))
            return std::nullopt;
        std::optional<std::string_view> found;
        while (true) {
            skipSpace();
            if (peek() != '"')
                return found; // "}" of an empty object, or not what was expected
            const std::size_t keyStart = m_pos;
            if (!skipString())
                return std::nullopt;
            const bool isId = keyIsId(m_text.substr(keyStart, m_pos - keyStart));
            skipSpace();
            if (!consume(':'))
                return std::nullopt;
            skipSpace();
            const std::size_t valueStart = m_pos;
            if (!skipValue())
                return std::nullopt;
            if (isId)
                found = m_text.substr(valueStart, m_pos - valueStart);
            skipSpace();
            if (!consume(','))
                return found;
        }
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size()
            && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // At an opening quote: moves past the closing one.
    bool skipString()
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return true;
            }
            m_pos += c == '\\' ? 2 : 1;
        }
        return false;
    }

    bool skipValue()
    {
        const char first = peek();
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[') {
            std::size_t depth = 0;
            while (m_pos < m_text.size()) {
                const char c = m_text[m_pos];
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_pos;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            ++m_pos;
        }
        return m_pos > start;
    }

    // Whether a quoted key, escapes decoded, is exactly "id".
    static bool keyIsId(std::string_view quoted)
    {
        const std::string_view inner = quoted.substr(1, quoted.size() - 2);
        char decoded[2];
        std::size_t count = 0;
        for (std::size_t i = 0; i < inner.size();) {
            unsigned unit = static_cast<unsigned char>(inner[i]);
            if (unit == '\\') {
                if (i + 1 >= inner.size())
                    return false;
                const char kind = inner[i + 1];
                if (kind == 'u') {
                    if (i + 6 > inner.size())
                        return false;
                    unit = 0;
                    for (std::size_t k = i + 2; k < i + 6; ++k) {
                        const char h = inner[k];
                        unit <<= 4;
                        if (h >= '0' && h <= '9')
                            unit |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            unit |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            unit |= static_cast<unsigned>(h - 'A' + 10);
                        else
                            return false;
                    }
                    i += 6;
                } else {
                    unit = static_cast<unsigned char>(kind); // \" \\ \/ stand for themselves; others are no letters
                    if (kind != '"' && kind != '\\' && kind != '/')
                        unit = 0;
                    i += 2;
                }
            } else {
                ++i;
            }
            if (count == 2 || unit == 0 || unit > 0x7F)
                return false;
            decoded[count++] = static_cast<char>(unit);
        }
        return count == 2 && decoded[0] == 'i' && decoded[1] == 'd';
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The request's id as it goes back into the reply.
std::string echoedId(const Json& id, std::string_view body)
{
    if (id.is_number()) {
        if (const auto raw = IdScanner(body).lastIdValue())
            return std::string(*raw);
    }
    return CompactJson::write(id);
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
    std::string idText = "null";
    try {
        return dispatch(body, idText);
    } catch (...) {
        try {
            return error(idText, internalErrorCode, "Internal error");
        } catch (...) {
            return std::string(internalErrorReply);
        }
    }
}

std::optional<std::string> MCPServerCore::dispatch(std::string_view body, std::string& idText) const
{
    const Json message = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !(message.is_object() || message.is_array()))
        return error(idText, parseErrorCode, "Parse error");
    if (message.is_array())
        return error(idText, invalidRequestCode, "Batch requests are not supported");

    const auto id = message.find("id");
    const auto method = message.find("method");
    if (id != message.end())
        idText = echoedId(*id, body);

    if (method == message.end() || !method->is_string()) {
        if (id == message.end())
            return std::nullopt;
        if (message.contains("result") || message.contains("error"))
            return std::nullopt; // the client's answer to a request: nothing to say
        return error(idText, invalidRequestCode, "Invalid request");
    }
    if (id == message.end() || id->is_null())
        return std::nullopt; // a notification is never carried out

    const auto paramsMember = message.find("params");
    const Json& params = paramsMember != message.end() && paramsMember->is_object() ? *paramsMember : emptyObject();
    const std::string& name = method->get_ref<const std::string&>();
    if (name == "initialize")
        return result(idText, initializeResult(params));
    if (name == "ping")
        return result(idText, "{}");
    if (name == "tools/list")
        return result(idText, m_toolsListResult);
    if (name == "tools/call")
        return callTool(params, idText);
    return error(idText, methodNotFoundCode, "Method not found: " + name);
}

std::string MCPServerCore::initializeResult(const Json& params) const
{
    std::string_view version = supportedProtocolVersions.front();
    if (const auto requested = params.find("protocolVersion"); requested != params.end() && requested->is_string()) {
        const std::string& text = requested->get_ref<const std::string&>();
        if (std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(), text)
            != supportedProtocolVersions.end())
            version = text;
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

std::string MCPServerCore::callTool(const Json& params, const std::string& idText) const
{
    std::string toolName;
    if (const auto name = params.find("name"); name != params.end() && name->is_string())
        toolName = name->get_ref<const std::string&>();
    const auto tool = std::find_if(
        m_tools.begin(), m_tools.end(), [&](const MCPTool& candidate) { return candidate.name() == toolName; });
    if (tool == m_tools.end())
        return error(idText, invalidParamsCode, "Unknown tool: " + toolName);

    const auto argumentsMember = params.find("arguments");
    const Json& arguments
        = argumentsMember != params.end() && argumentsMember->is_object() ? *argumentsMember : emptyObject();

    std::string text;
    bool isError = false;
    try {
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

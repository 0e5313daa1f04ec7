#pragma once

// The JSON-RPC 2.0 side of the Model Context Protocol endpoint: one message in,
// one reply (or none) out. It knows initialize, ping, tools/list and tools/call
// over a fixed table of tools, and nothing of HTTP or the application's data.

#include <nlohmann/json.hpp>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// What a tool handler throws to report a failure to the client; the client
// sees the message as the tool's text with "isError" true.
class MCPToolError : public std::exception {
public:
    explicit MCPToolError(std::string message) : m_message(std::move(message)) { }

    const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    bool operator==(const MCPToolError& other) const { return m_message == other.m_message; }

private:
    std::string m_message;
};

// One tool of the table: its name, the description shown to the client's
// model, the JSON Schema of its arguments, and the handler that answers.
class MCPTool {
public:
    // Takes the arguments object and returns the reply text (UTF-8). Throws
    // MCPToolError, or any other exception, to report a failure.
    using Handler = std::function<std::string(const nlohmann::json& arguments)>;
    // Work that the handler's answer depends on and that answers later (data
    // brought up to date first): it calls `ready` once done. The server runs it
    // before the handler and waits for it within a bound of its own.
    using Prepare = std::function<void(std::function<void()> ready)>;

    MCPTool(std::string name, std::string description, nlohmann::json inputSchema, Handler handler)
        : m_name(std::move(name)),
          m_description(std::move(description)),
          m_inputSchema(std::move(inputSchema)),
          m_handler(std::move(handler))
    {
    }

    const std::string& name() const { return m_name; }
    const std::string& description() const { return m_description; }
    const nlohmann::json& inputSchema() const { return m_inputSchema; }
    const Handler& handler() const { return m_handler; }
    const Prepare& prepare() const { return m_prepare; }
    MCPTool& preparedBy(Prepare prepare)
    {
        m_prepare = std::move(prepare);
        return *this;
    }

    // {"type": "object", "properties": properties} plus "required" when the
    // list is not empty. `properties` maps each property name to its schema.
    static nlohmann::json schema(nlohmann::json properties, const std::vector<std::string>& required = {});

private:
    std::string m_name;
    std::string m_description;
    nlohmann::json m_inputSchema;
    Handler m_handler;
    Prepare m_prepare;
};

class MCPServerCore {
public:
    // The protocol versions understood, the preferred one first.
    static constexpr std::array<std::string_view, 3> supportedProtocolVersions{ "2025-06-18", "2025-03-26",
        "2024-11-05" };
    // The most messages one batch may hold; a larger one is refused whole.
    static constexpr std::size_t maxBatchMessages = 100;

    // Fixed at creation; the tools are answered in table order.
    MCPServerCore(
        std::string name, std::string version, std::optional<std::string> instructions, std::vector<MCPTool> tools);

    // Whether a client speaking `protocolVersion` may send a batch (a JSON
    // array of messages): every version but the preferred one, which dropped them.
    static bool acceptsBatches(std::string_view protocolVersion);

    // Answers one request body from a client speaking `protocolVersion`.
    // Returns the reply body (compact JSON with sorted keys; an array of the
    // replies for a batch), or nothing for notifications and for the client's
    // own responses. Runs a called tool's handler synchronously, after its
    // preparation, whose end it does not wait for. Never throws.
    std::optional<std::string> handle(
        std::string_view body, std::string_view protocolVersion = supportedProtocolVersions.front()) const;
    // As handle(), except for a call of a tool that has a preparation to wait
    // for (in a batch: any such call): nothing is carried out, nothing is
    // answered, and `toPrepare` names the tool (null otherwise). The caller
    // runs the preparation and then handlePrepared(). The body is read once either way.
    std::optional<std::string> handleUnlessPreparing(std::string_view body, const MCPTool*& toPrepare,
        std::string_view protocolVersion = supportedProtocolVersions.front()) const;
    // As handle(), without running a preparation.
    std::optional<std::string> handlePrepared(
        std::string_view body, std::string_view protocolVersion = supportedProtocolVersions.front()) const;

private:
    enum class Preparation { run, skip, defer };

    std::optional<std::string> answer(std::string_view body, std::string_view protocolVersion, Preparation preparation,
        const MCPTool** toPrepare) const;
    std::optional<std::string> answerBatch(
        std::string_view batch, Preparation preparation, const MCPTool** toPrepare) const;
    std::optional<std::string> answerMessage(
        std::string_view message, Preparation preparation, const MCPTool** toPrepare) const;
    std::optional<std::string> dispatch(
        std::string_view message, std::string& idText, Preparation preparation, const MCPTool** toPrepare) const;
    // The tool with a preparation that the message calls, if it is such a call.
    const MCPTool* preparingCall(std::string_view message) const;
    std::string initializeResult(std::string_view params) const;
    std::optional<std::string> callTool(
        std::string_view params, const std::string& idText, Preparation preparation, const MCPTool** toPrepare) const;
    const MCPTool* findTool(std::string_view params) const;
    static std::string result(const std::string& idText, std::string_view resultJson);
    static std::string error(const std::string& idText, int code, std::string_view message);

    std::string m_name;
    std::string m_version;
    std::optional<std::string> m_instructions;
    std::vector<MCPTool> m_tools;
    std::string m_toolsListResult; // written once: the table never changes
};

} // namespace halvex

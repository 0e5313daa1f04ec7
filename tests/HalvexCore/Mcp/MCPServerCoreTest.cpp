/*
 * Feeds JSON-RPC messages as text to MCPServerCore and compares the reply text byte for byte,
 * including the cases in which no reply is due. A small tool table covers several ways a call can
 * end, and a counter shared with one of the tools shows whether it really ran, which silence alone
 * cannot tell. Batches are answered according to the protocol version passed along, and a tool
 * that needs preparing goes through handleUnlessPreparing first and handlePrepared afterwards.
 */
#include "HalvexCore/Mcp/MCPServerCore.h"
#include "HalvexCore/Foundation/CompactJson.h"

#include <gtest/gtest.h>

#include <memory>

using namespace halvex;
using Json = nlohmann::json;

namespace {

// Held through a shared_ptr, because the test reads the count after the tool that raises it has
// been handed to the core.
struct Calls {
    int count = 0;
};

// The tools end with text, with an MCPToolError, with another std::exception, with a thrown int
// and with text that is not UTF-8. The second echo_args has to stay behind the first: a lookup
// that took the last match would answer "second" and leave the counter alone.
std::vector<MCPTool> testTools(const std::shared_ptr<Calls>& calls)
{
    return {
        MCPTool("echo_args", "Replies with its arguments.",
            MCPTool::schema({ { "text", { { "type", "string" }, { "description", "Any text" } } } }, { "text" }),
            [calls](const Json& arguments) {
                ++calls->count;
                return CompactJson::write(arguments);
            }),
        MCPTool("fail", "Fails the way tools do.", MCPTool::schema(Json::object()),
            [](const Json&) -> std::string { throw MCPToolError("No task with id 42"); }),
        MCPTool("crash", "Fails with another error.", MCPTool::schema({}),
            [](const Json&) -> std::string { throw std::runtime_error("disk on fire"); }),
        MCPTool("weird", "Throws something that is no exception.", MCPTool::schema({}),
            [](const Json&) -> std::string { throw 42; }),
        MCPTool("mojibake", "Answers with text that is not UTF-8.", MCPTool::schema({}),
            [](const Json&) { return std::string("caf\xE9 \xE2\x80\x94 ok"); }),
        MCPTool("echo_args", "A second tool of the same name is never chosen.", MCPTool::schema({}),
            [](const Json&) { return std::string("second"); }),
    };
}

// The default argument makes a new counter for each call, so tests that pass none do not share
// one.
MCPServerCore makeCore(const std::shared_ptr<Calls>& calls = std::make_shared<Calls>())
{
    return MCPServerCore("halvex", "1.0", std::string("Use the tools."), testTools(calls));
}

struct Golden {
    const char* request;
    const char* reply; // nullptr: no reply
};

// Equality is on the exact text, so key order and number spelling count; the expected replies have
// their object keys in alphabetical order.
void expectGolden(const MCPServerCore& core, const Golden& g)
{
    const std::optional<std::string> reply = core.handle(g.request);
    if (g.reply == nullptr) {
        EXPECT_FALSE(reply.has_value()) << g.request << "\n  gave " << reply.value_or("");
        return;
    }
    // ASSERT leaves this helper only, so the caller's loop goes on with its next row.
    ASSERT_TRUE(reply.has_value()) << g.request;
    EXPECT_EQ(*reply, g.reply) << g.request;
    EXPECT_TRUE(Json::accept(*reply)) << *reply;
}

} // namespace

// Text that does not parse and JSON that is neither object nor array both give -32700 with a null
// id. An object with result or error and no method is taken as the client's response and gets
// silence, as does one without an id. An object with an id but no usable method gets -32600, and
// the id comes back: {"id":"x","method":5} is answered with "x".
TEST(MCPServerCore, MalformedMessages)
{
    const Golden cases[] = {
        { "", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "  \n", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "42", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { R"("ping")", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "null", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "true", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { R"({"id":1,"method":"ping")",
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { R"({"id":1,"method":"ping"} x)",
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "{\"id\":1,\"method\":\"p\xFFng\"}",
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { R"({"id":"\ud800","method":"ping"})",
            R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" },
        { "[]", R"({"error":{"code":-32600,"message":"Batch requests are not supported"},"id":null,"jsonrpc":"2.0"})" },
        { R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
            R"({"error":{"code":-32600,"message":"Batch requests are not supported"},"id":null,"jsonrpc":"2.0"})" },
        { "{}", nullptr },
        { R"({"method":5})", nullptr },
        { R"({"id":7,"result":{}})", nullptr },
        { R"({"id":7,"error":{"code":1,"message":"x"}})", nullptr },
        { R"({"id":null,"result":null})", nullptr },
        { R"({"id":7})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":7,"jsonrpc":"2.0"})" },
        { R"({"id":null})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})" },
        { R"({"id":"x","method":5})",
            R"({"error":{"code":-32600,"message":"Invalid request"},"id":"x","jsonrpc":"2.0"})" },
        { R"({"id":2,"method":null})",
            R"({"error":{"code":-32600,"message":"Invalid request"},"id":2,"jsonrpc":"2.0"})" },
    };
    const MCPServerCore core = makeCore();
    for (const Golden& g : cases)
        expectGolden(core, g);
}

// With a method present, an id of null counts as no id, so the second row is a notification like
// the first. The silent rows would look the same if the tool had run and its reply been dropped;
// the count at the end tells the two apart.
TEST(MCPServerCore, NotificationsAndBatchesRunNothing)
{
    const auto calls = std::make_shared<Calls>();
    const MCPServerCore core = makeCore(calls);
    const Golden cases[] = {
        { R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo_args"}})", nullptr },
        { R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"echo_args"}})", nullptr },
        { R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr },
        { R"({"method":"no/such/method"})", nullptr },
        { R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo_args"}}])",
            R"({"error":{"code":-32600,"message":"Batch requests are not supported"},"id":null,"jsonrpc":"2.0"})" },
    };
    for (const Golden& g : cases)
        expectGolden(core, g);
    EXPECT_EQ(calls->count, 0);
}

// The versions in the first two rows are echoed. The other rows fall back to 2025-06-18 without an
// error: an unknown date, a number, params that are an array or absent, and even "2024-11-05 "
// with its trailing space, as the match is exact.
TEST(MCPServerCore, Initialize)
{
    const Golden cases[] = {
        { R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"c","version":"0"}}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2024-11-05","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":2,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
            R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-03-26","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":3,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
            R"({"id":3,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":4,"method":"initialize","params":{"protocolVersion":20241105}})",
            R"({"id":4,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":5,"method":"initialize"})",
            R"({"id":5,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":6,"method":"initialize","params":["2024-11-05"]})",
            R"({"id":6,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05 "}})",
            R"({"id":7,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use the tools.","protocolVersion":"2025-06-18","serverInfo":{"name":"halvex","version":"1.0"}}})" },
    };
    const MCPServerCore core = makeCore();
    for (const Golden& g : cases)
        expectGolden(core, g);
}

TEST(MCPServerCore, InitializeWithoutInstructionsLeavesThemOut)
{
    // Missing instructions have to leave no key at all, not a null, and an empty tool table is
    // listed as [] rather than left out.
    const MCPServerCore core("n", "2", std::nullopt, {});
    expectGolden(core,
        { R"({"id":1,"method":"initialize"})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"n","version":"2"}}})" });
    expectGolden(core, { R"({"id":1,"method":"tools/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"tools":[]}})" });
}

// The jsonrpc member does not decide anything here, so "1.0" and 5 are served, and ping ignores
// its params. A UTF-8 byte order mark before the object is skipped. Method names match in exact
// case, and an unknown name is repeated in the message, escaped again where JSON needs it.
TEST(MCPServerCore, PingAndUnknownMethods)
{
    const Golden cases[] = {
        { R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})" },
        { R"({"jsonrpc":"1.0","id":1,"method":"ping","params":"ignored"})", R"({"id":1,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":1,"method":"ping","jsonrpc":5})", R"({"id":1,"jsonrpc":"2.0","result":{}})" },
        { "\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}", R"({"id":1,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":1,"method":"Ping"})",
            R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":1,"jsonrpc":"2.0"})" },
        { R"({"id":1,"method":"resources/list"})",
            R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":1,"jsonrpc":"2.0"})" },
        { R"({"id":1,"method":""})",
            R"({"error":{"code":-32601,"message":"Method not found: "},"id":1,"jsonrpc":"2.0"})" },
        { R"({"id":1,"method":"say \"hi\"\n"})",
            R"({"error":{"code":-32601,"message":"Method not found: say \"hi\"\n"},"id":1,"jsonrpc":"2.0"})" },
    };
    const MCPServerCore core = makeCore();
    for (const Golden& g : cases)
        expectGolden(core, g);
}

TEST(MCPServerCore, IdsAreEchoedUnchanged)
{
    const Golden cases[] = {
        { R"({"id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":1.0,"method":"ping"})", R"({"id":1.0,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":"1","method":"ping"})", R"({"id":"1","jsonrpc":"2.0","result":{}})" },
        { R"({"id":-0,"method":"ping"})", R"({"id":-0,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":0.10,"method":"ping"})", R"({"id":0.10,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":1.5E3,"method":"ping"})", R"({"id":1.5E3,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":-12,"method":"ping"})", R"({"id":-12,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":123456789012345678901234567890,"method":"ping"})",
            R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})" },
        { R"({"method":"ping", "id" : 7.25 })", R"({"id":7.25,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":1,"method":"ping","id":2.50})", R"({"id":2.50,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":"a","method":"ping","\u0069d":3})", R"({"id":3,"jsonrpc":"2.0","result":{}})" },
        { R"({"params":{"id":9},"method":"ping","id":4})", R"({"id":4,"jsonrpc":"2.0","result":{}})" },
        { R"({"id":"\u00e9\/\u0041","method":"ping"})", "{\"id\":\"\xC3\xA9/A\",\"jsonrpc\":\"2.0\",\"result\":{}}" },
        { R"({"id":"","method":"ping"})", R"({"id":"","jsonrpc":"2.0","result":{}})" },
        { R"({"id":1.0,"method":"nope"})",
            R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":1.0,"jsonrpc":"2.0"})" },
        { R"({"id":-0.0})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":-0.0,"jsonrpc":"2.0"})" },
    };
    const MCPServerCore core = makeCore();
    for (const Golden& g : cases)
        expectGolden(core, g);
}

// JSON-RPC ids are strings, numbers or null; a request with any other id is
// invalid, and its error carries null, since that id is none to echo.
TEST(MCPServerCore, IdsOfOtherKindsMakeTheRequestInvalid)
{
    // The row with id [1] names an existing tool, so the count proves that the request is turned
    // away before echo_args runs.
    const auto calls = std::make_shared<Calls>();
    const MCPServerCore core = makeCore(calls);
    const char* invalid = R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})";
    const Golden cases[] = {
        { R"({"id":true,"method":"ping"})", invalid },
        { R"({"id":false,"method":"ping"})", invalid },
        { R"({"id":{"b":1, "a":[2, "x"]},"method":"ping"})", invalid },
        { R"({"id":[],"method":"ping"})", invalid },
        { R"({"id":[1],"method":"tools/call","params":{"name":"echo_args"}})", invalid },
        { R"({"id":{}})", invalid },
        // The client's own response is still no request, whatever its id.
        { R"({"id":true,"result":{}})", nullptr },
    };
    for (const Golden& g : cases)
        expectGolden(core, g);
    EXPECT_EQ(calls->count, 0);
}

TEST(MCPServerCore, BatchesAreAnsweredOnlyForVersionsThatHaveThem)
{
    const auto calls = std::make_shared<Calls>();
    const MCPServerCore core = makeCore(calls);
    // Seven elements but five answers. The notification and the client's own response with id 9
    // give none, the bare 5 and the id [2] each give an invalid request with a null id, and the
    // answers keep the order of their requests.
    const std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
                              R"({"jsonrpc":"2.0","method":"notifications/initialized"},)"
                              R"({"jsonrpc":"2.0","id":"b","method":"tools/call","params":{"name":"echo_args",)"
                              R"("arguments":{"text":"x"}}},)"
                              R"(5,{"id":[2],"method":"ping"},{"jsonrpc":"2.0","id":9,"result":{}},)"
                              R"({"id":3,"method":"nope"}])";
    const std::string refused
        = R"({"error":{"code":-32600,"message":"Batch requests are not supported"},"id":null,"jsonrpc":"2.0"})";
    // Without a version, and for 2025-06-18, the array is refused as a whole; the zero count
    // confirms it for the call inside.
    EXPECT_EQ(core.handle(batch), refused);
    EXPECT_EQ(core.handle(batch, "2025-06-18"), refused);
    EXPECT_EQ(calls->count, 0);

    for (const std::string_view version : { "2025-03-26", "2024-11-05" }) {
        EXPECT_EQ(core.handle(batch, version),
            R"([{"id":1,"jsonrpc":"2.0","result":{}},)"
            R"({"id":"b","jsonrpc":"2.0","result":{"content":[{"text":"{\"text\":\"x\"}","type":"text"}],"isError":false}},)"
            R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"},)"
            R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"},)"
            R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":3,"jsonrpc":"2.0"}])")
            << version;
    }
    EXPECT_EQ(calls->count, 2);

    // Nothing to answer: no reply at all. An empty batch is one invalid request.
    EXPECT_EQ(
        core.handle(R"([{"method":"notifications/initialized"},{"id":1,"result":{}}])", "2025-03-26"), std::nullopt);
    // The answer is one object and not an array holding it.
    EXPECT_EQ(core.handle("[]", "2025-03-26"),
        R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})");
    std::string large = "[";
    // With <= the loop writes maxBatchMessages + 1 messages, 101 against the limit of 100. The
    // comma is left out before the first one, when i is 0.
    for (std::size_t i = 0; i <= MCPServerCore::maxBatchMessages; ++i)
        large += std::string(i ? "," : "") + R"({"id":1,"method":"tools/call","params":{"name":"echo_args"}})";
    EXPECT_EQ(core.handle(large + "]", "2025-03-26"),
        R"({"error":{"code":-32600,"message":"Batch too large: at most 100 messages"},"id":null,"jsonrpc":"2.0"})");
    // Still 2, one run for each version above: the size is checked before the first message runs,
    // so a batch that is too long does not run in part.
    EXPECT_EQ(calls->count, 2);
}

TEST(MCPServerCore, ABatchWithACallToPrepareForRunsNothingUntilPrepared)
{
    // The tools capture both counters by reference, so these have to be declared before the core
    // and outlive it.
    int prepared = 0;
    int ran = 0;
    std::vector<MCPTool> tools;
    tools.push_back(MCPTool("events", "Needs a reload.", MCPTool::schema({}), [&](const Json&) {
        ++ran;
        return std::string("fresh");
    }).preparedBy([&](std::function<void()> ready) {
        ++prepared;
        ready();
    }));
    tools.push_back(MCPTool("count", "Counts.", MCPTool::schema({}), [&](const Json&) {
        ++ran;
        return std::string("counted");
    }));
    const MCPServerCore core("n", "1", std::nullopt, std::move(tools));
    // The tool that needs no preparing comes first. A core that ran the batch in order until it
    // met events would have run count already, and would run it once more on the second pass; ran
    // staying 0 excludes that.
    const std::string batch = R"([{"id":1,"method":"tools/call","params":{"name":"count"}},)"
                              R"({"id":2,"method":"tools/call","params":{"name":"events"}}])";
    const MCPTool* toPrepare = nullptr;
    // handle also returns no reply when no answer is due, so the empty value alone is ambiguous;
    // it is the pointer that says a tool has to be prepared first.
    EXPECT_EQ(core.handleUnlessPreparing(batch, toPrepare, "2025-03-26"), std::nullopt);
    ASSERT_NE(toPrepare, nullptr);
    EXPECT_EQ(toPrepare->name(), "events");
    EXPECT_EQ(ran, 0);
    // Takes the same text again and runs both calls, now without stopping for the preparation.
    const std::optional<std::string> reply = core.handlePrepared(batch, "2025-03-26");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->starts_with(R"([{"id":1,)")) << *reply;
    EXPECT_NE(reply->find("fresh"), std::string::npos);
    EXPECT_EQ(ran, 2);
    // The core only reports the tool; calling its preparation is left to the caller, so the count
    // stays 0 here.
    EXPECT_EQ(prepared, 0);
}

TEST(MCPServerCore, ToolsListInTableOrder)
{
    // list_tasks stands before add_task, which is not alphabetical, so the listing must follow the
    // table. The cursor in the request is ignored, a schema with no required names has no required
    // key, and the dash stays as UTF-8 bytes instead of an escape.
    const MCPServerCore core("halvex", "1.0", std::nullopt,
        {
            MCPTool("list_tasks", "List the user's tasks.", MCPTool::schema(Json::object()),
                [](const Json&) { return std::string(); }),
            MCPTool("add_task", "Add a task \xE2\x80\x94 with a date/time.",
                MCPTool::schema({ { "text", { { "type", "string" }, { "description", "The task" } } } }, { "text" }),
                [](const Json&) { return std::string(); }),
        });
    expectGolden(core,
        { R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"cursor":"x"}})",
            "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":["
            R"({"description":"List the user's tasks.","inputSchema":{"properties":{},"type":"object"},"name":"list_tasks"},)"
            "{\"description\":\"Add a task \xE2\x80\x94 with a date/time.\",\"inputSchema\":{\"properties\":{\"text\":"
            R"({"description":"The task","type":"string"}},"required":["text"],"type":"object"},"name":"add_task"}]}})" });
}

// Two kinds of failure look different to the client. A name that is missing, not a string or not
// in the table gives the JSON-RPC error -32602; a tool that was found and then threw gives a
// normal result with isError true and the exception's text, or "Unknown error" for the thrown int.
// Arguments that are no object reach the tool as {}. Unlike ids, numbers in arguments are
// rewritten, so 2.50 comes out as 2.5. The stray byte E9 becomes U+FFFD, while the valid dash
// after it is kept.
TEST(MCPServerCore, ToolsCall)
{
    const Golden cases[] = {
        { R"({"id":1,"method":"tools/call","params":{"name":"echo_args","arguments":{"text":"hi","n":2.50,"z":[]}}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"n\":2.5,\"text\":\"hi\",\"z\":[]}","type":"text"}],"isError":false}})" },
        { R"({"id":2,"method":"tools/call","params":{"name":"echo_args","arguments":[1,2]}})",
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})" },
        { R"({"id":3,"method":"tools/call","params":{"name":"echo_args","arguments":"text=hi"}})",
            R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})" },
        { R"({"id":4,"method":"tools/call","params":{"name":"echo_args"}})",
            R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})" },
        { R"({"id":5,"method":"tools/call","params":{"name":"fail"}})",
            R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"No task with id 42","type":"text"}],"isError":true}})" },
        { R"({"id":6,"method":"tools/call","params":{"name":"crash"}})",
            R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"disk on fire","type":"text"}],"isError":true}})" },
        { R"({"id":7,"method":"tools/call","params":{"name":"weird"}})",
            R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown error","type":"text"}],"isError":true}})" },
        { R"({"id":8,"method":"tools/call","params":{"name":"mojibake"}})",
            "{\"id\":8,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"caf\xEF\xBF\xBD \xE2\x80\x94 "
            "ok\",\"type\":\"text\"}],\"isError\":false}}" },
        { R"({"id":9,"method":"tools/call","params":{"name":"nope"}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: nope"},"id":9,"jsonrpc":"2.0"})" },
        { R"({"id":10,"method":"tools/call","params":{}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":10,"jsonrpc":"2.0"})" },
        { R"({"id":11,"method":"tools/call","params":{"name":5}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":11,"jsonrpc":"2.0"})" },
        { R"({"id":12,"method":"tools/call"})",
            R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":12,"jsonrpc":"2.0"})" },
        { R"({"id":13,"method":"tools/call","params":{"name":"ECHO_ARGS"}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: ECHO_ARGS"},"id":13,"jsonrpc":"2.0"})" },
        { R"({"id":"c","method":"tools/call","params":{"name":"fail"}})",
            R"({"id":"c","jsonrpc":"2.0","result":{"content":[{"text":"No task with id 42","type":"text"}],"isError":true}})" },
    };
    const auto calls = std::make_shared<Calls>();
    const MCPServerCore core = makeCore(calls);
    for (const Golden& g : cases)
        expectGolden(core, g);
    EXPECT_EQ(calls->count, 4); // the first of the two same-named tools, four times
}

TEST(MCPServerCore, OwnerTextsThatAreNotUtf8AreReplaced)
{
    // FF and C0 cannot occur in UTF-8. Each is replaced by U+FFFD (EF BF BD) and the letters round
    // it stay, so a bad byte in the name or instructions still leaves a reply that JSON parsers
    // accept.
    const MCPServerCore core("hal\xFFvex", "1.0", std::string("a\xC0"), {});
    const std::optional<std::string> reply = core.handle(R"({"id":1,"method":"initialize"})");
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->find("\"instructions\":\"a\xEF\xBF\xBD\""), std::string::npos) << *reply;
    EXPECT_NE(reply->find("\"name\":\"hal\xEF\xBF\xBDvex\""), std::string::npos) << *reply;
    EXPECT_TRUE(Json::accept(*reply));
}

TEST(MCPServerCore, ToolErrorsCompareByMessage)
{
    EXPECT_EQ(MCPToolError("a"), MCPToolError("a"));
    EXPECT_FALSE(MCPToolError("a") == MCPToolError("b"));
    EXPECT_STREQ(MCPToolError("text is required").what(), "text is required");
}

// No properties may be given as an empty object or as null, with the same result. Properties come
// out sorted by name, but required keeps the order it was given: id before done.
TEST(MCPServerCore, SchemaBuilder)
{
    EXPECT_EQ(CompactJson::write(MCPTool::schema(Json::object())), R"({"properties":{},"type":"object"})");
    EXPECT_EQ(CompactJson::write(MCPTool::schema(nullptr)), R"({"properties":{},"type":"object"})");
    // nlohmann::json reads a braced list as an object when each element is a pair that starts with
    // a string, so the inner braces have to keep that shape.
    EXPECT_EQ(
        CompactJson::write(MCPTool::schema({ { "done", { { "type", "boolean" }, { "description", "Default true" } } },
                                               { "id", { { "type", "string" } } } },
            { "id", "done" })),
        R"({"properties":{"done":{"description":"Default true","type":"boolean"},"id":{"type":"string"}},"required":["id","done"],"type":"object"})");
}

TEST(MCPServerCore, DeeplyNestedMessagesAreAnswered)
{
    // Code that called itself once per level could run out of stack at this depth, whether in
    // parsing, writing or freeing the value.
    constexpr int depth = 100'000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const MCPServerCore core = makeCore();
    // The id stands after the nested value, so it is found only once all of that has been passed
    // over.
    const std::optional<std::string> reply = core.handle(
        R"({"method":"tools/call","params":{"name":"echo_args","arguments":{"x":)" + nested + R"(}},"id":1})");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->starts_with("{\"id\":1,")) << reply->substr(0, 40);
    // The tool's answer is JSON inside a JSON string, hence the backslashes before the quotes.
    EXPECT_NE(reply->find(R"(\"x\":[[[)"), std::string::npos);
    EXPECT_EQ(core.handle(R"({"method":"ping","id":)" + nested + "}"),
        R"({"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"})");
    // Here the nesting is the message itself: the outermost array is a batch with one element,
    // that element is an array and no object, and so the reply is an array with one error.
    EXPECT_EQ(core.handle(nested, "2025-03-26"),
        R"([{"error":{"code":-32600,"message":"Invalid request"},"id":null,"jsonrpc":"2.0"}])");
}

// The MCP endpoint as the program builds it: the whole service container on
// fakes, with only the listener real (on a free loopback port), so the tools
// reach the container's own store, focus timer and calendar service.
#include "Halvex/Services/Services.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Mcp/LoopbackClient.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvex {
namespace {

using namespace halvex::test;

class MCPContainerTest : public testing::Test {
protected:
    MCPContainerTest()
    {
        prefs.setBool(MCPService::enabledKey, true);
        prefs.setBool(CalendarService::consentKey, true);
        PlatformProviders providers = platform.providers();
        providers.mcpListener = LoopbackListenerFactory::system(port);
        StoreEvent standup;
        standup.itemID = QStringLiteral("standup");
        standup.title = QStringLiteral("Standup");
        standup.start = calendar.date(2025, 3, 5, 11, 0).value();
        standup.end = calendar.date(2025, 3, 5, 11, 30).value();
        platform.calendarEvents->storeEvents = { standup };
        services = std::make_unique<Services>(ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
            home.path() / "data", nullptr, urls, std::nullopt, QStringLiteral("1.0"), std::move(providers) });
        services->mcp().startServing();
    }

    // The reply's JSON to one JSON-RPC request.
    nlohmann::json call(const std::string& body)
    {
        const HttpReply reply = roundTrip(port, post(port, body, services->mcp().token().toStdString()));
        EXPECT_EQ(reply.status, 200) << reply.raw;
        return nlohmann::json::parse(reply.body, nullptr, false);
    }

    // The text of a tools/call result, "ERROR: " first when it is a failure.
    std::string tool(const std::string& name, const std::string& arguments = "{}")
    {
        const nlohmann::json reply = call(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name
            + R"(","arguments":)" + arguments + "}}");
        const nlohmann::json& result = reply.at("result");
        return (result.at("isError").get<bool>() ? "ERROR: " : "")
            + result.at("content").at(0).at("text").get<std::string>();
    }

    TempHome home;
    Calendar calendar = Calendar::make("UTC", "en_US");
    ManualClock clock{ calendar.date(2025, 3, 5, 10, 0).value() };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ home.path() / "prefs.json" };
    FakeUrlOpener urls;
    FakePlatform platform;
    std::uint16_t port = freeLoopbackPort();
    std::unique_ptr<Services> services;
};

TEST_F(MCPContainerTest, ServesTheToolsOverTheContainersServices)
{
    ASSERT_TRUE(services->mcp().running()) << services->mcp().lastError().toStdString();
    std::vector<std::string> names;
    const nlohmann::json list = call(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    for (const nlohmann::json& entry : list.at("result").at("tools"))
        names.push_back(entry.at("name").get<std::string>());
    EXPECT_EQ(names,
        (std::vector<std::string>{ "list_tasks", "add_task", "complete_task", "reschedule_task", "delete_task",
            "start_focus", "stop_focus", "focus_status", "list_events", "get_today_note", "append_to_today_note",
            "get_insights" }));

    // The calendar service's events, read from the platform's event store.
    EXPECT_EQ(tool("list_events"), "- Mar 5, 2025, 11:00\u202FAM \u2013 11:30\u202FAM: Standup");
    platform.calendarEvents->readError = QStringLiteral("the calendar service did not answer");
    EXPECT_EQ(tool("list_events"), "ERROR: Couldn\u2019t read your calendar: the calendar service did not answer");

    // The store the tools change is the container's.
    EXPECT_EQ(tool("add_task", R"({"text":"Water plants"})").rfind("Added: [ ] Water plants", 0), 0u);
    ASSERT_EQ(services->store().data().tasks.size(), 1u);
    EXPECT_EQ(services->store().data().tasks[0].title, QStringLiteral("Water plants"));
}

} // namespace
} // namespace halvex

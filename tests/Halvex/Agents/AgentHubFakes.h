#pragma once

// Hand-driven stand-ins for what the agent hub reaches outside itself.

#include "Halvex/Services/Agents/AgentHub.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/ScopedEnvironment.h"
#include "support/fakes/FakeAgentBackground.h"
#include "support/fakes/FakeAgentDesktop.h"
#include "support/fakes/FakeAgentRequestSource.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test {

// What one request got back.
struct ReplyBox {
    std::optional<std::string> bytes;
    int calls = 0;
    // The "stdout" text of the reply.
    std::string printed() const
    {
        if (!bytes)
            return "<none>";
        const auto object = nlohmann::json::parse(*bytes, nullptr, false);
        return object.is_object() && object.contains("stdout") ? object["stdout"].get<std::string>() : "<bad>";
    }
};

// A hub with a temporary home folder, preferences of its own, a manual clock
// and scheduler and the fakes above.
class HubHarness {
public:
    explicit HubHarness(Date start = dateFromUnixSeconds(1'800'000'000), bool refuseSocket = false)
        : clock(start), scheduler(&clock)
    {
        environment.set("HOME", homeDir.path().toUtf8().constData());
        environment.set("XDG_DATA_HOME", (homeDir.path() + QStringLiteral("/data")).toUtf8().constData());
        environment.set("XDG_CONFIG_HOME", (homeDir.path() + QStringLiteral("/config")).toUtf8().constData());
        preferences = std::make_unique<Preferences>(home() / "config" / "preferences.json");
        source->refuse = refuseSocket;
    }

    std::filesystem::path home() const { return homeDir.path().toStdString(); }

    AgentHub& makeHub()
    {
        hub = std::make_unique<AgentHub>(AgentHub::Environment{ *preferences, clock, scheduler, background, desktop,
                                             "/opt/orvane/bin/orvane", publishInterval },
            std::make_unique<FakeAgentRequestSource>(source));
        hub->onToast = [this](const QString& text) { toasts.push_back(text); };
        hub->onQuestion = [this] { ++questionsShown; };
        return *hub;
    }

    // Sends one request line through the fake socket and runs what it posts to the main thread.
    std::shared_ptr<ReplyBox> request(const std::string& line)
    {
        auto box = std::make_shared<ReplyBox>();
        source->handler(line,
            [box](std::string_view bytes) {
                box->bytes = std::string(bytes);
                ++box->calls;
            },
            {});
        scheduler.runPosted();
        return box;
    }

    std::shared_ptr<ReplyBox> event(
        const nlohmann::json& payload, const char* agent = "claude", const char* terminal = "")
    {
        return request(nlohmann::json{ { "agent", agent }, { "payload", payload }, { "terminal", terminal },
            { "termProgram",
                "" } }.dump());
    }

    QTemporaryDir homeDir;
    ScopedEnvironment environment;
    ManualClock clock;
    ManualScheduler scheduler;
    FakeAgentBackground background;
    FakeAgentDesktop desktop;
    std::shared_ptr<FakeAgentRequestSource::Shared> source = std::make_shared<FakeAgentRequestSource::Shared>();
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AgentHub> hub;
    std::vector<QString> toasts;
    int questionsShown = 0;
    // Every request is published by itself unless a test sets an interval.
    std::chrono::milliseconds publishInterval{ 0 };
};

} // namespace halvex::test

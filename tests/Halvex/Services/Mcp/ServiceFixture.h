#pragma once

// The MCP service as the tests run it: on a free loopback port of its own,
// over a store, a focus timer and a calendar service on a fake event store in a
// temporary home, with fake secret stores,
// and with the time and the lifetimes of connections driven by hand
// (Wednesday 5 March 2025, 10:00 UTC, en_US).

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Focus/FocusTimerFixture.h"
#include "Halvex/Services/Mcp/CalendarServiceEvents.h"
#include "Halvex/Services/Mcp/LoopbackClient.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCalendarApp.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvex::test {

inline const std::string serviceToken = "00112233445566778899aabbccddeeff0011223344556677";

class ServiceFixture : public testing::Test {
protected:
    ServiceFixture()
    {
        secrets.secret = QString::fromStdString(serviceToken);
        focus.onSessionLogged = [this](const FocusSession& session) { store.logFocus(session); };
    }

    // A new service, switched on or off first, over the fixture's store or `over`.
    std::unique_ptr<MCPService> makeService(bool enabled = true, AppStore* over = nullptr)
    {
        preferences.setBool(MCPService::enabledKey, enabled);
        auto stores = std::make_unique<FakeSecretStoreProvider>();
        stores->service = secretsShared;
        stores->file = fileShared;
        auto service = std::make_unique<MCPService>(over ? *over : store, focus,
            std::make_unique<CalendarServiceEvents>(calendarService),
            MCPService::Environment{ preferences, clock, scheduler, [this] { return calendar; },
                LoopbackListenerFactory::system(port), std::move(stores) });
        service->startServing();
        return service;
    }

    TempHome home;
    Calendar calendar = Calendar::make("UTC", "en_US");
    ManualClock clock{ calendar.date(2025, 3, 5, 10, 0).value() };
    ManualScheduler scheduler{ &clock };
    Preferences preferences{ home.path() / "preferences.json" };
    AppStore store{ clock, scheduler, [this] { return calendar; }, home.path() / "data" };
    RecordingFocusEffects effects;
    FocusTimer focus{ preferences, effects, clock, scheduler };
    FakeEventStore eventStore;
    FakeCalendarApp calendarApp;
    CalendarService calendarService{ eventStore, calendarApp, preferences, clock, [this] { return calendar; } };
    std::shared_ptr<FakeSecretStore> secretsShared = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeSecretStore> fileShared = std::make_shared<FakeSecretStore>();
    // The secret service's item and the private file of every service made here.
    FakeSecretStore& secrets = *secretsShared;
    FakeSecretStore& file = *fileShared;
    std::uint16_t port = freeLoopbackPort();
};

} // namespace halvex::test

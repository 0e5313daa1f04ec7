#include "Halvex/Platform/Loopback/LoopbackListener.h"
#include "Halvex/Services/Mcp/LoopbackClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <utility>
#include <vector>

using namespace halvex;
using namespace halvex::test;

TEST(LoopbackListenerTest, ConnectionsWaitingTogetherAreHandedOverTogether)
{
    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    std::unique_ptr<LoopbackListener> listener = LoopbackListenerFactory::system(port)->make();
    std::vector<std::pair<int, bool>> accepted;
    ASSERT_FALSE(listener->listen([&](int socket, bool more) { accepted.emplace_back(socket, more); },
        [](const QString& description) { ADD_FAILURE() << description.toStdString(); }));

    // Three clients connect before the event loop turns: one batch, the last without more to come.
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(connectTo(port));
    ASSERT_TRUE(spinUntil([&] { return accepted.size() >= 3; }));
    ASSERT_EQ(accepted.size(), 3u);
    EXPECT_TRUE(accepted[0].second);
    EXPECT_TRUE(accepted[1].second);
    EXPECT_FALSE(accepted[2].second);

    // A later client alone has none after it.
    clients.push_back(connectTo(port));
    ASSERT_TRUE(spinUntil([&] { return accepted.size() == 4; }));
    EXPECT_FALSE(accepted[3].second);

    // Each is a connected socket of its own, the receiver's to close.
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        ASSERT_TRUE(sendAll(clients[i], "x"));
        char byte = 0;
        EXPECT_EQ(::recv(accepted[i].first, &byte, 1, 0), 1) << i;
        ::close(accepted[i].first);
        ::close(clients[i]);
    }
}

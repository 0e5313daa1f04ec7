#pragma once

// The running program's MCP endpoint as the benchmarks that drive `orvane` from outside reach it: a home whose
// user finished the welcome window, switched the endpoint on and has a large document, and requests on fresh
// loopback connections with the home's token.
#include "LargeDocument.h"
#include "MinimalHttpServer.h"

#include "HalvexCore/Model/DocumentCoding.h"
#include "support/ProgramDesktop.h"

#include <QJsonObject>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace halvex::bench {

inline constexpr std::uint16_t mcpPort = 47821;
inline const std::string mcpToken = "00112233445566778899aabbccddeeff0011223344556677";

inline std::string mcpRequest(std::uint16_t port, const std::string& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + mcpToken
        + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request on a fresh connection, read to the close; answers whether a 200 came back.
inline bool oneMcpRequest(std::uint16_t port, const std::string& bytes)
{
    const int fd = connectToLoopback(port);
    if (fd < 0)
        return false;
    std::string reply;
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buffer[16384];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply.starts_with("HTTP/1.1 200");
}

// A home whose user finished the welcome window, switched the MCP endpoint on (with `mcp`) and has the large
// document of `tasks` tasks in the given detail.
inline void prepareProgramHome(const test::ProgramHome& home, int tasks, bool mcp, TaskDetail detail = TaskDetail::Year)
{
    QJsonObject preferences{ { QStringLiteral("onboardingDone"), true } };
    if (mcp)
        preferences.insert(QStringLiteral("mcpEnabled"), true);
    home.setPreferences(preferences);
    const auto config = home.path() / "config" / "Orvane";
    {
        std::ofstream file(config / "mcp-token");
        file << mcpToken;
    }
    std::filesystem::permissions(
        config / "mcp-token", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto data = home.path() / "data" / "Orvane";
    std::filesystem::create_directories(data);
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    std::ofstream(data / "data.json") << *encodeDocument(largeDocument(tasks, detail));
}

} // namespace halvex::bench

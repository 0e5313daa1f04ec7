// Fuzzes the loopback HTTP parser, the incremental reader, the response writer
// and the request guard. The first input byte picks the body limit and the
// size of the reads that feed the reader; the rest is the received buffer.
#include "HalvexCore/Mcp/LocalHTTP.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

using namespace halvex;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::int64_t limits[] = { 1'000'000, 0, -1, 16, 1, std::numeric_limits<std::int64_t>::max() };
    const std::int64_t maxBodyBytes = limits[data[0] % (sizeof limits / sizeof limits[0])];
    const std::string_view buffer(reinterpret_cast<const char*>(data + 1), size - 1);

    const HTTPParseResult result = HTTPParser::parse(buffer, maxBodyBytes);

    // Read by read, the reader says what the parser says of every prefix, up to
    // the first decided answer.
    const std::size_t readSize = std::size_t{ 1 } << (data[0] / 6 % 8);
    HTTPRequestReader reader(maxBodyBytes);
    for (std::size_t offset = 0; offset < buffer.size();) {
        const std::size_t end = std::min(buffer.size(), offset + readSize);
        const HTTPParseResult step = reader.append(buffer.substr(offset, end - offset));
        check(step == HTTPParser::parse(buffer.substr(0, end), maxBodyBytes));
        if (step.kind() != HTTPParseResult::Kind::incomplete)
            break;
        offset = end;
    }

    if (!result.isComplete()) {
        if (buffer.find("\r\n\r\n") == std::string_view::npos)
            check((result.kind() == HTTPParseResult::Kind::invalid) == (buffer.size() > HTTPParser::maxHeaderBytes));
        return 0;
    }

    const HTTPRequest& request = result.request();
    check(!request.method().empty() && request.method().find(' ') == std::string::npos);
    check(!request.path().empty());
    check(static_cast<std::int64_t>(request.body().size()) <= maxBodyBytes);
    check(request.headers().contains("content-length") || request.headers().contains("transfer-encoding")
        || request.body().empty());
    // Never framed both ways.
    check(!(request.headers().contains("content-length") && request.headers().contains("transfer-encoding")));
    // Bytes after the body never change the request.
    check(HTTPParser::parse(std::string(buffer) + "\r\n\r\nGET / HTTP/1.1\r\n\r\n", maxBodyBytes) == result);

    (void)LocalRequestGuard::isAllowed(request, 47821, "0123456789abcdef");
    (void)LocalRequestGuard::isAllowed(request, 0, "");
    const std::string response = HTTPParser::response(200, request.path(), request.body(), request.method());
    check(response.size() >= request.body().size());
    check(response.compare(response.size() - request.body().size(), std::string::npos, request.body()) == 0);
    return 0;
}

// Speed of the loopback HTTP parser: a typical MCP request, and a 1 MB body
// arriving in 64 KB reads (the buffer is parsed again after every read).
#include "HalvexCore/Mcp/LocalHTTP.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace halvex;

namespace {

constexpr std::int64_t maxBodyBytes = 1'000'000;

std::string headerBlock(std::size_t bodyBytes)
{
    std::string head = "POST /mcp HTTP/1.1\r\n"
                       "Host: 127.0.0.1:47821\r\n"
                       "User-Agent: claude-code/1.0.72 (cli; node 22.3.0; linux x64)\r\n"
                       "Accept: application/json, text/event-stream\r\n"
                       "Accept-Encoding: gzip, deflate, br\r\n"
                       "Accept-Language: en-US,en;q=0.9\r\n"
                       "Content-Type: application/json\r\n"
                       "Authorization: Bearer 3f9c2a7e4b1d08f6a5c3e9d2b7f1048e6c2a9d5b3e7f1a04\r\n"
                       "Mcp-Protocol-Version: 2025-06-18\r\n"
                       "Mcp-Session-Id: 4a1f0c2e-9b7d-4e3a-8c6f-1d2b3a4c5e6f\r\n"
                       "Connection: keep-alive\r\n"
                       "Content-Length: "
        + std::to_string(bodyBytes) + "\r\n";
    head += "X-Padding: " + std::string(500 - head.size() - 2 - 11 - 2, 'p') + "\r\n\r\n";
    return head;
}

void typicalRequest(benchmark::State& state)
{
    const std::string body(2048, 'b');
    const std::string buffer = headerBlock(body.size()) + body;
    for (auto _ : state) {
        HTTPParseResult result = HTTPParser::parse(buffer, maxBodyBytes);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
    state.counters["header_bytes"] = static_cast<double>(headerBlock(body.size()).size());
}
BENCHMARK(typicalRequest);

void megabyteIn64KReads(benchmark::State& state)
{
    constexpr std::size_t bodyBytes = 1'000'000;
    constexpr std::size_t readSize = 65'536;
    const std::string whole = headerBlock(bodyBytes) + std::string(bodyBytes, 'b');
    std::string buffer;
    buffer.reserve(whole.size());
    for (auto _ : state) {
        buffer.clear();
        std::size_t parses = 0;
        for (std::size_t offset = 0;; offset += readSize) {
            buffer.append(whole, offset, readSize);
            HTTPParseResult result = HTTPParser::parse(buffer, maxBodyBytes);
            ++parses;
            if (result.kind() != HTTPParseResult::Kind::incomplete) {
                benchmark::DoNotOptimize(result);
                break;
            }
        }
        benchmark::DoNotOptimize(parses);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * whole.size()));
}
BENCHMARK(megabyteIn64KReads)->Unit(benchmark::kMicrosecond);

} // namespace

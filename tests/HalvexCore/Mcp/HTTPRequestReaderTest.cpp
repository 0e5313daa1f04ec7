/*
 * Tests an HTTP request reader that takes bytes as they arrive, against a parser that is given the
 * whole buffer each time. The main helper cuts a request into pieces and compares both answers
 * after each piece, so a difference shows at the read where it first occurs. Further tests cover
 * the end of the header block, early refusal, and the number of bytes examined when a request
 * arrives one byte at a time.
 */
#include "HalvexCore/Mcp/LocalHTTP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvex;
using Kind = HTTPParseResult::Kind;

namespace {

// Largest body accepted in most tests. The oversize requests declare 1000001, one byte more.
constexpr std::int64_t limit = 1'000'000;

// Each extra header must bring its own line end, because Content-Length follows directly. The
// length is taken from the body, so an empty body declares 0.
std::string post(std::string_view body, std::string_view extraHeaders = "")
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n" + std::string(extraHeaders)
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Feeds `bytes` in pieces of the given sizes (the last size repeats) and checks
// after each piece that the reader says what the stateless parser says of the
// whole buffer, until the answer is decided.
Kind feedAndCompare(const std::string& bytes, const std::vector<std::size_t>& pieceSizes, std::int64_t maxBody = limit)
{
    HTTPRequestReader reader(maxBody);
    std::size_t offset = 0;
    std::size_t piece = 0;
    HTTPParseResult last = HTTPParseResult::incomplete();
    while (offset < bytes.size()) {
        // The index stops at the last size and the piece at the end of the bytes: { 17, 1 } gives
        // 17 bytes, then one at a time. The list must not be empty and must not hold a zero that
        // would keep the offset from moving.
        const std::size_t size = std::min(pieceSizes[std::min(piece, pieceSizes.size() - 1)], bytes.size() - offset);
        ++piece;
        offset += size;
        last = reader.append(std::string_view(bytes).substr(offset - size, size));
        const HTTPParseResult expected = HTTPParser::parse(std::string_view(bytes).substr(0, offset), maxBody);
        EXPECT_EQ(last, expected) << "after " << offset << " of " << bytes.size() << " bytes";
        // Nothing is fed after a decision, so with small pieces the bytes behind a complete
        // request may never be handed over.
        if (last.kind() != Kind::incomplete)
            break;
    }
    return last.kind();
}

} // namespace

TEST(HTTPRequestReader, AgreesWithTheParserHoweverTheBytesAreSplit)
{
    const std::string oversize = "POST /mcp HTTP/1.1\r\nContent-Length: 1000001\r\n\r\n";
    const std::string chunked = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        std::string bytes;
        // The answer at the point of decision, or after the last byte if the request is still
        // unfinished.
        Kind end;
    } cases[] = {
        { post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), Kind::complete },
        { post(""), Kind::complete },
        { post("abc") + "trailing bytes", Kind::complete },
        { "GET /other?x=1 HTTP/1.1\r\nHost: localhost:1\r\n\r\n", Kind::complete },
        { std::string(20000, 'a'), Kind::invalid },
        { std::string(16381, 'a').append("\r\n\r\n"), Kind::invalid }, // a request line of one piece
        { "POST /mcp HTTP/2\r\n\r\n", Kind::invalid },
        { "POST /mcp HTTP/1.1\r\nno colon\r\n\r\n", Kind::invalid },
        { oversize, Kind::invalid },
        { "POST /mcp HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", Kind::incomplete },
        { chunked + "4;a=\"b\"\r\n{\"a\"\r\n2\r\n:1\r\n1\r\n}\r\n0\r\nX: y\r\n\r\nnext", Kind::complete },
        { chunked + "2\r\n{}x", Kind::invalid },
        { chunked + "1\r\n{\r\n0\r\n", Kind::incomplete },
        { chunked + std::string(5000, '0'), Kind::invalid },
        { "POST /mcp HTTP/1.1\r\nTransfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n", Kind::unsupported },
    };
    // The small sizes cut through line ends, chunk sizes and the blank line; 65536 delivers each
    // of these cases in one read.
    const std::vector<std::vector<std::size_t>> splits
        = { { 1 }, { 2 }, { 3 }, { 7 }, { 4096 }, { 65536 }, { 1, 1, 1, 65536 }, { 17, 1 } };
    for (const auto& c : cases) {
        for (const auto& split : splits)
            EXPECT_EQ(feedAndCompare(c.bytes, split), c.end) << c.bytes.substr(0, 60) << " split " << split.front();
    }
}

TEST(HTTPRequestReader, LongHeaderBlockIsAcceptedOnlyWhenItsBlankLineCameInTime)
{
    // As with the parser: the limit holds while the blank line is missing, so
    // a 30,000-byte header block passes in one read and fails when dripped.
    const std::string request = post("x", "X-Long: " + std::string(30000, 'v') + "\r\n");
    // The first call delivers the blank line in its only read. In the second, several reads pass
    // the header limit with the blank line still to come.
    EXPECT_EQ(feedAndCompare(request, { 65536 }), Kind::complete);
    EXPECT_EQ(feedAndCompare(request, { 4096 }), Kind::invalid);
}

TEST(HTTPRequestReader, BlankLineSplitAcrossReadsIsFound)
{
    HTTPRequestReader reader(limit);
    // The four bytes that end the headers arrive as one, two and one, so the search has to take in
    // bytes from earlier reads.
    EXPECT_EQ(reader.append("POST /mcp HTTP/1.1\r\nHost: a:1\r"), HTTPParseResult::incomplete());
    EXPECT_EQ(reader.append("\n\r"), HTTPParseResult::incomplete());
    const HTTPParseResult result = reader.append("\n");
    ASSERT_TRUE(result.isComplete());
    // Sent as "Host" and looked up in lower case: the reader stores header names in lower case.
    EXPECT_EQ(result.request().headers().at("host"), "a:1");
}

TEST(HTTPRequestReader, TellsWhenTheHeaderBlockHasArrived)
{
    HTTPRequestReader reader(limit);
    EXPECT_FALSE(reader.hasHead());
    // Ends after three of the four closing bytes, so the header block is not yet complete.
    reader.append("POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r");
    EXPECT_FALSE(reader.hasHead());
    EXPECT_EQ(reader.append("\n{"), HTTPParseResult::incomplete());
    EXPECT_TRUE(reader.hasHead()) << "the body is still to come";
    EXPECT_TRUE(reader.append("}").isComplete());
    EXPECT_TRUE(reader.hasHead());

    // Here the blank line has arrived, but a length that is not a number makes the request
    // invalid, and hasHead() stays false.
    HTTPRequestReader refused(limit);
    refused.append("POST /mcp HTTP/1.1\r\nContent-Length: x\r\n\r\n");
    EXPECT_FALSE(refused.hasHead());
}

TEST(HTTPRequestReader, OversizeBodyIsRefusedAsSoonAsTheHeaderIsThere)
{
    HTTPRequestReader reader(limit);
    EXPECT_EQ(reader.append("POST /mcp HTTP/1.1\r\nContent-Length: 1000001\r\n\r\n"), HTTPParseResult::invalid());
    // Decided: later bytes change nothing.
    EXPECT_EQ(reader.append("{}"), HTTPParseResult::invalid());
}

TEST(HTTPRequestReader, ADrippedRequestCostsLinearWork)
{
    // A header block just under the limit and a large body, one byte per read:
    // re-parsing the whole buffer after each read would look at billions of bytes.
    const std::string request = "POST /mcp HTTP/1.1\r\nX-Pad: " + std::string(16000, 'p')
        + "\r\nContent-Length: 200000\r\n\r\n" + std::string(200000, 'b');
    HTTPRequestReader reader(limit);
    HTTPParseResult result = HTTPParseResult::incomplete();
    // Each view points at the loop variable, which changes with the next byte, so the reader must
    // copy whatever it needs later.
    for (const char c : request)
        result = reader.append(std::string_view(&c, 1));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.request().body().size(), 200000u);
    // The request is about 216,000 bytes long, so the reader may look at about 648,000: each byte
    // three times on average.
    EXPECT_LE(reader.examinedBytes(), 3 * request.size());
}

TEST(HTTPRequestReader, ADrippedChunkedRequestCostsLinearWork)
{
    // Long extensions and many small chunks, one byte per read.
    std::string chunks;
    // Chunk sizes are hexadecimal: 40 stands for the 64 bytes that follow. The 200 chunks make a
    // body of 12,800 bytes.
    for (int i = 0; i < 200; ++i)
        chunks += "40;ext=" + std::string(300, 'e') + "\r\n" + std::string(64, 'b') + "\r\n";
    chunks += "0\r\n\r\n";
    const std::string request = "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
    // A limit of 2 to the power of 40 bytes keeps the body size from deciding the result.
    HTTPRequestReader reader(std::int64_t{ 1 } << 40);
    HTTPParseResult result = HTTPParseResult::incomplete();
    for (const char c : request)
        result = reader.append(std::string_view(&c, 1));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.request().body().size(), 200u * 64);
    EXPECT_LE(reader.examinedBytes(), 3 * request.size());
}

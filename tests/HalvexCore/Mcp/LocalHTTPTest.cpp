/*
 * Checks with literal byte strings how HTTPParser sorts a buffer into complete, incomplete,
 * invalid or unsupported, what text HTTPParser::response writes, and which requests
 * LocalRequestGuard admits. The helpers build a request around given header lines, parse it under
 * one shared body limit and, where a test needs the request itself, unwrap the result. The guard
 * tests run on the parser's output, so lower-cased names and trimmed values reach them too.
 */
#include "HalvexCore/Mcp/LocalHTTP.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;
using Kind = HTTPParseResult::Kind;

namespace halvex {
// GoogleTest finds this through argument-dependent lookup, so it has to sit in the namespace of
// HTTPParseResult. Headers and body are shown as sizes, which keeps a failure with a megabyte body
// readable.
void PrintTo(const HTTPParseResult& result, std::ostream* os)
{
    switch (result.kind()) {
    case Kind::complete:
        *os << "complete(" << result.request().method() << ' ' << result.request().path() << ", "
            << result.request().headers().size() << " headers, " << result.request().body().size() << " body bytes)";
        break;
    case Kind::incomplete:
        *os << "incomplete";
        break;
    case Kind::invalid:
        *os << "invalid";
        break;
    case Kind::unsupported:
        *os << "unsupported";
        break;
    }
}
void PrintTo(Kind kind, std::ostream* os)
{
    *os << (kind == Kind::complete      ? "complete"
            : kind == Kind::incomplete  ? "incomplete"
            : kind == Kind::unsupported ? "unsupported"
                                        : "invalid");
}
} // namespace halvex

namespace {

// Rows below depend on this exact number: a Content-Length of 1000001 is one byte over it, and the
// chunk size f4240 is the same million in hexadecimal.
constexpr std::int64_t bodyLimit = 1'000'000;

// Callers hand in temporary strings and read the result after those are gone, so the tests count
// on a result that does not view the buffer.
HTTPParseResult parse(std::string_view buffer, std::int64_t maxBodyBytes = bodyLimit)
{
    return HTTPParser::parse(buffer, maxBodyBytes);
}

// A request with the given extra header lines (each ending in CR LF) and body.
std::string request(std::string_view headerLines, std::string_view body = "")
{
    // The CR LF after the header lines is the blank line that ends them. A last header line
    // without its own CR LF would use it up and leave the header block open.
    return "POST /mcp HTTP/1.1\r\n" + std::string(headerLines) + "\r\n" + std::string(body);
}

HTTPRequest parsed(std::string_view buffer)
{
    const HTTPParseResult result = parse(buffer);
    // This records the failure and goes on, since a fatal ASSERT cannot be used in a function that
    // returns a value. The throw then ends the test before request() is read from a result that
    // has none.
    EXPECT_EQ(result.kind(), Kind::complete) << buffer;
    if (!result.isComplete())
        throw std::runtime_error("not complete");
    return result.request();
}

} // namespace

TEST(HTTPParser, HeaderBoundAppliesOnlyWhileTheBlankLineIsMissing)
{
    // The bound is inclusive: 16384 bytes without a blank line may still grow into a request,
    // 16385 may not.
    EXPECT_EQ(HTTPParser::maxHeaderBytes, 16384u);
    EXPECT_EQ(parse(""), HTTPParseResult::incomplete());
    EXPECT_EQ(parse(std::string(16384, 'a')), HTTPParseResult::incomplete());
    EXPECT_EQ(parse(std::string(16385, 'a')), HTTPParseResult::invalid());
    // Three of the four bytes are no blank line yet.
    EXPECT_EQ(parse(std::string(16381, 'a').append("\r\n\r")), HTTPParseResult::incomplete());
    // 16382 + 3 = 16385 bytes is past the bound, even though one more LF would finish the blank
    // line.
    EXPECT_EQ(parse(std::string(16382, 'a').append("\r\n\r")), HTTPParseResult::invalid());

    // Once the blank line is there, a header block of any length is accepted.
    const std::string longValue(40000, 'v');
    const HTTPRequest r = parsed(request("X-Long: " + longValue + "\r\n"));
    EXPECT_EQ(r.headers().at("x-long"), longValue);
}

// Without a Content-Length the body is empty and the request is complete at its blank line. The
// header map is compared as a whole, so an extra entry would fail too.
TEST(HTTPParser, MinimalRequestWithoutContentLength)
{
    const HTTPRequest r = parsed("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n\r\n");
    EXPECT_EQ(r.method(), "POST");
    EXPECT_EQ(r.path(), "/mcp");
    EXPECT_EQ(r.headers(), (HTTPHeaders{ { "host", "127.0.0.1:47821" } }));
    EXPECT_EQ(r.body(), "");
}

TEST(HTTPParser, EveryPrefixOfARequestIsIncomplete)
{
    // The loop stops one byte short of the whole, at ten of the eleven body bytes. A cut inside a
    // name or a CR LF must not be judged invalid, or a request arriving in small pieces would be
    // refused midway.
    const std::string whole = request("Host: localhost:1\r\nContent-Length: 11\r\n", "hello world");
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(parse(whole.substr(0, n)), HTTPParseResult::incomplete()) << n;
    EXPECT_EQ(parsed(whole).body(), "hello world");
}

// The line must split at spaces into exactly three pieces, where a run of spaces counts as one
// separator and outer spaces are dropped. The third has to begin with "HTTP/1.", so "HTTP/1.1x"
// passes and "HTTP/1" fails for want of the dot. The method is neither checked against a list nor
// changed in case.
TEST(HTTPParser, RequestLineRules)
{
    struct Case {
        const char* line;
        bool valid;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        { "POST /mcp HTTP/1.1", true, "POST", "/mcp" },
        { "   POST    /mcp   HTTP/1.1   ", true, "POST", "/mcp" },
        { "post /mcp HTTP/1.1", true, "post", "/mcp" },
        { "BREW /pot HTTP/1.0", true, "BREW", "/pot" },
        { "GET / HTTP/1.", true, "GET", "/" },
        { "GET / HTTP/1.1x", true, "GET", "/" },
        { "POST /mcp", false, "", "" },
        { "POST /mcp HTTP/1.1 extra", false, "", "" },
        { "POST /mcp HTTP/2", false, "", "" },
        { "POST /mcp http/1.1", false, "", "" },
        { "POST /mcp HTTP/1", false, "", "" },
        { "POST\t/mcp\tHTTP/1.1", false, "", "" }, // only the space separates
        { "", false, "", "" },
        { "   ", false, "", "" },
    };
    for (const Case& c : cases) {
        // The header part is valid in each row, so a refusal can come only from the request line.
        const std::string buffer = std::string(c.line) + "\r\nHost: x\r\n\r\n";
        const HTTPParseResult result = parse(buffer);
        if (!c.valid) {
            EXPECT_EQ(result, HTTPParseResult::invalid()) << c.line;
            continue;
        }
        ASSERT_TRUE(result.isComplete()) << c.line;
        EXPECT_EQ(result.request().method(), c.method);
        EXPECT_EQ(result.request().path(), c.path);
    }
}

// Values lose their outer blanks but keep inner ones: "HOST:   a b  " gives host = "a b". The
// first colon splits name from value, so "Host: a:b:c" keeps two colons. A repeated name keeps its
// last value, as X-A, x-a and X-a with a, b and c leave one x-a = c, though Framing shows stricter
// rules for Host and Content-Length. One bad line refuses the whole request.
TEST(HTTPParser, HeaderLineRules)
{
    struct Case {
        const char* lines; // header lines, each ending in CR LF
        HTTPHeaders headers; // empty with `valid` false
        bool valid = true;
    };
    const Case cases[] = {
        { "Host: a\r\n", { { "host", "a" } } }, { "HOST:   a b  \r\n", { { "host", "a b" } } },
        { "X-A:a\r\nx-a: b\r\nX-a: c\r\n", { { "x-a", "c" } } }, { "Host: a:b:c\r\n", { { "host", "a:b:c" } } },
        { "Host:\r\n", { { "host", "" } } }, { ": nameless\r\n", { { "", "nameless" } } },
        { "Host: a\r\nX:\t\t tabbed \t\r\n", { { "host", "a" }, { "x", "tabbed" } } },
        // U+00A0 and U+3000 are blanks; U+200B (a format character) is not.
        { "X: \xC2\xA0v\xE3\x80\x80\r\n", { { "x", "v" } } }, { "X: \xE2\x80\x8Bv\r\n", { { "x", "\xE2\x80\x8Bv" } } },
        // Names take the full Unicode lower-case mapping; values keep their case.
        { "X-\xC3\x84\xC3\x96: \xC3\x84\r\n", { { "x-\xC3\xA4\xC3\xB6", "\xC3\x84" } } },
        { "\xC4\xB0: v\r\n", { { "i\xCC\x87", "v" } } }, // U+0130 lower-cases to two code points
        // A lone CR or LF is no line break.
        { "X: a\rb\r\n", { { "x", "a\rb" } } }, { "X: a\nY: b\r\n", { { "x", "a\nY: b" } } },
        { "Host: a\r\nno colon here\r\n", {}, false }, { "no colon\r\nHost: a\r\n", {}, false },
        // Blanks before the first field or a colon, and folded lines, could be read two ways.
        { "  Folded: value\r\n", {}, false }, { "X: a\r\n\tcontinued\r\n", {}, false },
        { "X: a\r\n Authorization: Bearer t\r\n", {}, false }, { "Host : a\r\n", {}, false },
        { "Host\t: a\r\n", {}, false }, { "X\xC2\xA0: a\r\n", {}, false }, { "X: \xFF\r\n", {}, false }, // not UTF-8
        { "X: \xC0\xAF\r\n", {}, false }, // overlong form
        { "X: \xED\xA0\x80\r\n", {}, false }, // encoded surrogate
    };
    for (const Case& c : cases) {
        const HTTPParseResult result = parse(request(c.lines));
        if (!c.valid) {
            EXPECT_EQ(result, HTTPParseResult::invalid()) << c.lines;
            continue;
        }
        ASSERT_TRUE(result.isComplete()) << c.lines;
        EXPECT_EQ(result.request().headers(), c.headers) << c.lines;
    }
}

TEST(HTTPParser, BodyBytesAreNeverDecoded)
{
    // The length is given because the second byte is NUL, where a C string would end. The bytes
    // also contain a blank line, so the header block must end at the first one found, and 0xFF,
    // refused in a header value above, is plain data here.
    const std::string body("\xFF\x00\xC0\r\n\r\n", 7);
    EXPECT_EQ(parsed(request("Content-Length: 7\r\n", body)).body(), body);
}

// Each row sees the same five body bytes, so the value alone decides: 3 takes "abc" and leaves
// "de" out, 6 waits for one more. One sign before ASCII digits is accepted, and -0 counts as 0.
// Values above the limit are invalid, not incomplete, and so are those past 64 bits, such as
// 9223372036854775808, which must not wrap round into an acceptable length.
TEST(HTTPParser, ContentLengthForms)
{
    struct Case {
        const char* value;
        Kind kind; // with 5 body bytes available
        const char* body;
    };
    const Case cases[] = {
        { "5", Kind::complete, "abcde" },
        { "+5", Kind::complete, "abcde" },
        { "  3  ", Kind::complete, "abc" },
        { "0", Kind::complete, "" },
        { "-0", Kind::complete, "" },
        { "0005", Kind::complete, "abcde" },
        { "6", Kind::incomplete, "" },
        { "", Kind::invalid, "" },
        { "abc", Kind::invalid, "" },
        { "-1", Kind::invalid, "" },
        { "5 5", Kind::invalid, "" },
        { "0x10", Kind::invalid, "" },
        { "12a", Kind::invalid, "" },
        { "+", Kind::invalid, "" },
        { "-", Kind::invalid, "" },
        { "+-5", Kind::invalid, "" },
        { "\xD9\xA5", Kind::invalid, "" }, // ARABIC-INDIC DIGIT FIVE is no ASCII digit
        { "1000001", Kind::invalid, "" },
        { "9223372036854775807", Kind::invalid, "" },
        { "9223372036854775808", Kind::invalid, "" },
        { "-9223372036854775808", Kind::invalid, "" },
        { "99999999999999999999999", Kind::invalid, "" },
    };
    for (const Case& c : cases) {
        const HTTPParseResult result = parse(request("Content-Length: " + std::string(c.value) + "\r\n", "abcde"));
        EXPECT_EQ(result.kind(), c.kind) << '"' << c.value << '"';
        if (result.isComplete()) {
            EXPECT_EQ(result.request().body(), c.body) << c.value;
        }
    }
}

TEST(HTTPParser, ContentLengthMatchesInAnyCase)
{
    EXPECT_EQ(parsed(request("cOnTeNt-LeNgTh: 2\r\n", "xyz")).body(), "xy");
}

TEST(HTTPParser, BodyLimitIsCheckedBeforeTheBodyArrives)
{
    // No body byte has arrived, yet the declared length already decides; otherwise the caller
    // would go on buffering a body that is refused in the end.
    EXPECT_EQ(parse(request("Content-Length: 1000001\r\n")), HTTPParseResult::invalid());

    const std::string head = request("Content-Length: 1000000\r\n");
    // One byte short of a length equal to the limit: the limit itself is allowed, so this waits,
    // and the byte added next completes it.
    std::string buffer = head + std::string(999'999, 'b');
    EXPECT_EQ(parse(buffer), HTTPParseResult::incomplete());
    buffer += 'b';
    const HTTPParseResult result = parse(buffer);
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.request().body().size(), 1'000'000u);
}

TEST(HTTPParser, NegativeLimitRefusesEveryRequest)
{
    // Even an empty body is over a limit of -1, while a limit of 0 still admits requests without a
    // body.
    EXPECT_EQ(parse(request("Host: a\r\n"), -1), HTTPParseResult::invalid());
    EXPECT_TRUE(parse(request("Host: a\r\n"), 0).isComplete());
    EXPECT_EQ(parse(request("Content-Length: 1\r\n", "x"), 0), HTTPParseResult::invalid());
}

// How each framing is answered: 200 = whole, handed on with this body; 400 and
// 501 = answered so and closed; 0 = still open, waiting for more bytes.
TEST(HTTPParser, Framing)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string body = {};
    };
    const auto chunked = [](std::string_view body) { return request("Transfer-Encoding: chunked\r\n", body); };
    // Sizes are hexadecimal: "A" announces ten bytes, and f4240 uses up the whole limit, so the
    // size line "1" after it is refused before its data arrives. Twenty f digits need 80 bits and
    // must be refused without overflowing. Chunks are joined without their framing; extensions and
    // trailers are checked for form and then left out of the body. A length next to chunked is
    // refused in either order, since the two could disagree on where the body ends.
    const Case cases[] = {
        { "length", request("Content-Length: 2\r\n", "{}"), 200, "{}" },
        { "length, body still to come", request("Content-Length: 3\r\n", "{}"), 0 },
        { "same length twice", request("Content-Length: 2\r\nContent-Length: 2\r\n", "{}"), 200, "{}" },
        { "two different lengths", request("Content-Length: 2\r\nContent-Length: 3\r\n", "{}x"), 400 },
        { "two Host lines", request("Host: 127.0.0.1:47821\r\nHost: 127.0.0.1:47821\r\n"), 400 },
        { "length and chunked", request("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", "2\r\n{}\r\n0\r\n\r\n"),
            400 },
        { "chunked and length", request("Transfer-Encoding: chunked\r\nContent-Length: 7\r\n", "0\r\n\r\n"), 400 },
        { "chunks", chunked("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"), 200, "hello world" },
        { "upper-case size and coding", request("TRANSFER-ENCODING: Chunked\r\n", "A\r\n0123456789\r\n0\r\n\r\n"), 200,
            "0123456789" },
        { "no chunk before the last", chunked("0\r\n\r\n"), 200, "" },
        { "extensions", chunked("2 ; a=1;b ;c=\"x;\\\"y\" \r\n{}\r\n000;end\r\n\r\n"), 200, "{}" },
        { "trailers", chunked("2\r\n{}\r\n0\r\nX-Sum: 1\r\nX-More: a b\r\n\r\n"), 200, "{}" },
        { "chunks still to come", chunked("5\r\nhel"), 0 },
        { "last chunk without the end of its trailers", chunked("0\r\n"), 0 },
        { "size not hexadecimal", chunked("g\r\nhello\r\n0\r\n\r\n"), 400 },
        { "size missing", chunked("\r\nhello\r\n0\r\n\r\n"), 400 },
        { "size with a sign", chunked("+5\r\nhello\r\n0\r\n\r\n"), 400 },
        { "size longer than its chunk", chunked("3\r\nhello\r\n0\r\n\r\n"), 400 },
        { "size beyond every limit", chunked("ffffffffffffffffffff\r\n"), 400 },
        { "chunks beyond the body limit", chunked("f4240\r\n") + std::string(1'000'000, 'x') + "\r\n1\r\n", 400 },
        { "bad extension", chunked("5;=x\r\nhello\r\n0\r\n\r\n"), 400 },
        { "unclosed quoted extension", chunked("5;a=\"x\r\nhello\r\n0\r\n\r\n"), 400 },
        { "bare LF after a size", chunked("5\nhello\r\n0\r\n\r\n"), 400 },
        { "bad trailer", chunked("0\r\nnot a field\r\n\r\n"), 400 },
        { "chunked twice", request("Transfer-Encoding: chunked, chunked\r\n", "0\r\n\r\n"), 400 },
        { "chunked not last", request("Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n"), 400 },
        { "coding without chunked", request("Transfer-Encoding: gzip\r\n", "x"), 400 },
        { "empty coding", request("Transfer-Encoding: \r\n", "x"), 400 },
        { "chunked over HTTP/1.0", "POST /mcp HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400 },
        { "another coding under chunked", request("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"), 501 },
        { "codings on two lines", request("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"),
            501 },
    };
    for (const Case& c : cases) {
        const HTTPParseResult result = parse(c.bytes);
        const int status = result.isComplete()   ? 200
            : result.kind() == Kind::incomplete  ? 0
            : result.kind() == Kind::unsupported ? 501
                                                 : 400;
        EXPECT_EQ(status, c.status) << c.what;
        // Both must be 200: a request can be read only from a complete result, and a row that
        // expects a failure has no body to compare.
        if (status == 200 && c.status == 200) {
            EXPECT_EQ(result.request().body(), c.body) << c.what;
        }
    }
}

TEST(HTTPParser, ChunkedBodyOfExactlyTheLimitIsAccepted)
{
    const std::string body(1'000'000, 'b');
    // 80000 hexadecimal is 524288 and 74240 is 475712, together exactly 1,000,000. The text sent
    // is longer than that, so size lines, the extension ";x" and CR LFs must not count towards the
    // limit.
    const std::string chunks
        = "80000\r\n" + body.substr(0, 524288) + "\r\n" + "74240;x\r\n" + body.substr(524288) + "\r\n0\r\n\r\n";
    const HTTPParseResult result = parse(request("Transfer-Encoding: chunked\r\n", chunks));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(result.request().body(), body);
    // Every prefix is still incomplete.
    const std::string whole = request("Transfer-Encoding: chunked\r\n", "3;a=b\r\nabc\r\n0\r\nX: 1\r\n\r\n");
    // The cuts fall inside the extension, the data, the last chunk and the trailer; the request
    // stays open until the blank line after the trailers.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(parse(whole.substr(0, n)), HTTPParseResult::incomplete()) << n;
    EXPECT_EQ(parsed(whole).body(), "abc");
}

TEST(HTTPParser, AbsoluteTargetNamesTheHost)
{
    // The authority in the target replaces the Host line, so evil.example does not survive into
    // the headers that a caller would hand to LocalRequestGuard.
    const HTTPRequest r = parsed("POST http://127.0.0.1:47821/mcp?x=1 HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(r.path(), "/mcp");
    EXPECT_EQ(r.headers().at("host"), "127.0.0.1:47821");
    // The scheme matches in any case, a target without a path means "/", and a host entry appears
    // even though no Host line was sent.
    EXPECT_EQ(parsed("GET HTTP://localhost:1 HTTP/1.1\r\n\r\n").path(), "/");
    EXPECT_EQ(parsed("GET HTTP://localhost:1 HTTP/1.1\r\n\r\n").headers().at("host"), "localhost:1");
    // Other schemes are no target of this server.
    EXPECT_EQ(parsed("GET ftp://localhost:1/mcp HTTP/1.1\r\n\r\n").path(), "ftp://localhost:1/mcp");
}

TEST(HTTPParser, PathIsTheTargetUpToItsFirstQuestionMark)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/mcp", "/mcp" },
        { "/mcp?x=1", "/mcp" },
        { "/mcp?", "/mcp" },
        { "/a??b", "/a" },
        { "?x", "x" },
        { "??x?y", "x" },
        { "?", "?" },
        { "??", "??" },
        { "http://127.0.0.1:47821/mcp?q", "/mcp" },
    };
    for (const auto& [target, path] : cases) {
        const HTTPRequest r = parsed("GET " + std::string(target) + " HTTP/1.1\r\nHost: a\r\n\r\n");
        EXPECT_EQ(r.path(), path) << target;
    }
}

TEST(HTTPParser, EqualRequestsCompareEqual)
{
    const std::string text = request("Host: a\r\nContent-Length: 1\r\n", "z");
    // Bytes after the declared body are left out of the request, so they make no difference to the
    // comparison.
    EXPECT_EQ(parse(text), parse(text + "trailing"));
    EXPECT_NE(parse(text), parse(request("Host: b\r\nContent-Length: 1\r\n", "z")));
}

TEST(HTTPResponse, WritesTheFixedHeaderLines)
{
    EXPECT_EQ(HTTPParser::response(200, "OK", R"({"a":1})", "application/json"),
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: application/json\r\n"
        "Content-Length: 7\r\n"
        "Connection: close\r\n"
        "Cache-Control: no-store\r\n"
        "\r\n"
        R"({"a":1})");
    // An empty body drops the Content-Type line although a type was passed, but Content-Length: 0
    // is still written.
    EXPECT_EQ(HTTPParser::response(401, "Unauthorized", "", "application/json"),
        "HTTP/1.1 401 Unauthorized\r\n"
        "Content-Length: 0\r\n"
        "Connection: close\r\n"
        "Cache-Control: no-store\r\n"
        "\r\n");
}

TEST(HTTPResponse, BodyBytesAreAppendedUnchanged)
{
    // The length is explicit because the first byte is NUL. The last three bytes form one UTF-8
    // character, so a Content-Length of 5 shows that bytes are counted, not characters.
    const std::string body("\x00\xFF\xE2\x82\xAC", 5);
    const std::string out = HTTPParser::response(202, "Accepted", body, "x/y");
    EXPECT_TRUE(out.ends_with("Content-Length: 5\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body));
}

namespace {

bool allowed(std::string_view headerLines, std::string_view token = "tok", std::uint16_t port = 47821)
{
    const HTTPParseResult result = HTTPParser::parse(request(headerLines), bodyLimit);
    // A text that does not parse says nothing about the guard, so it ends the test with an
    // exception and is not counted as a refusal.
    if (!result.isComplete())
        throw std::runtime_error("test request does not parse");
    return LocalRequestGuard::isAllowed(result.request(), port, token);
}

} // namespace

TEST(LocalRequestGuard, Decisions)
{
    struct Case {
        const char* lines;
        bool allowed;
        // The last rows set it empty: an empty token admits none of them, not even "Bearer " with
        // nothing after it, which the parser trims to "Bearer".
        const char* token = "tok";
    };
    const Case cases[] = {
        { "Host: 127.0.0.1:47821\r\nAuthorization: Bearer tok\r\n", true },
        { "Host: localhost:47821\r\nAuthorization: Bearer tok\r\n", true },
        { "Host:  \tLOCALHOST:47821 \r\nAuthorization: Bearer tok\r\n", true },
        { "Host: 127.0.0.1:47821\r\nOrigin: http://127.0.0.1:47821\r\nAuthorization: Bearer tok\r\n", true },
        { "Host: 127.0.0.1:47821\r\nOrigin: HTTP://LocalHost:47821\r\nAuthorization: Bearer tok\r\n", true },
        // Host
        { "Authorization: Bearer tok\r\n", false },
        { "Host: 127.0.0.1\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: localhost\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: [::1]:47821\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: 127.0.0.1:47822\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: example.com:47821\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: 127.0.0.1:047821\r\nAuthorization: Bearer tok\r\n", false },
        // Origin
        { "Host: localhost:47821\r\nOrigin: http://evil.example\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: localhost:47821\r\nOrigin: http://localhost:1234\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: localhost:47821\r\nOrigin: https://localhost:47821\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: localhost:47821\r\nOrigin: null\r\nAuthorization: Bearer tok\r\n", false },
        { "Host: localhost:47821\r\nOrigin:\r\nAuthorization: Bearer tok\r\n", false },
        // Token
        { "Host: localhost:47821\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: bearer tok\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: BEARER tok\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer  tok\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer\ttok\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer tok2\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer to\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer TOK\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Basic dG9rOg==\r\n", false },
        { "Host: localhost:47821\r\nAuthorization: Bearer\r\n", false, "" },
        { "Host: localhost:47821\r\nAuthorization: Bearer \r\n", false, "" },
        { "Host: localhost:47821\r\nAuthorization: Bearer tok\r\n", false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowed(c.lines, c.token), c.allowed) << c.lines << " token=" << c.token;
}

TEST(LocalRequestGuard, RequestWithoutHeadersIsRefused)
{
    const HTTPParseResult result = HTTPParser::parse("POST /mcp HTTP/1.1\r\n\r\n", bodyLimit);
    ASSERT_TRUE(result.isComplete());
    EXPECT_FALSE(LocalRequestGuard::isAllowed(result.request(), 47821, "tok"));
}

TEST(LocalRequestGuard, PortIsWrittenInDecimal)
{
    // The port is compared as text without leading zeros, which is why 047821 is refused above.
    // Port 0 is written as "0" and not left out.
    EXPECT_TRUE(allowed("Host: 127.0.0.1:80\r\nAuthorization: Bearer t\r\n", "t", 80));
    EXPECT_FALSE(allowed("Host: 127.0.0.1:47821\r\nAuthorization: Bearer t\r\n", "t", 80));
    EXPECT_TRUE(allowed("Host: localhost:0\r\nAuthorization: Bearer t\r\n", "t", 0));
}

TEST(LocalRequestGuard, ConstantTimeEquals)
{
    EXPECT_TRUE(LocalRequestGuard::constantTimeEquals("", ""));
    EXPECT_TRUE(LocalRequestGuard::constantTimeEquals("abc", "abc"));
    EXPECT_TRUE(LocalRequestGuard::constantTimeEquals("\xC3\xA9", "\xC3\xA9"));
    EXPECT_FALSE(LocalRequestGuard::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(LocalRequestGuard::constantTimeEquals("abc", "xbc"));
    EXPECT_FALSE(LocalRequestGuard::constantTimeEquals("abc", "ab"));
    EXPECT_FALSE(LocalRequestGuard::constantTimeEquals("", "a"));
    // The NUL needs views with a length; read as C strings both would be "a" and count as equal,
    // hiding the last byte that differs.
    EXPECT_FALSE(LocalRequestGuard::constantTimeEquals(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

#pragma once

// The small HTTP/1.1 subset of the loopback MCP endpoint: a stateless request
// parser, the response writer and the guard that decides whether a request may
// reach the JSON-RPC core. Nothing here touches sockets, threads or the clock.
//
// A body is framed by Content-Length or by the chunked transfer coding, never
// by both; whatever could be read two ways (both framings, two different
// lengths, two Host lines, blanks before a colon, a folded line) is refused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

class HTTPRequest;
class HTTPParseResult;
class HTTPRequestReader;

namespace HTTPParser {
HTTPParseResult parse(std::string_view buffer, std::int64_t maxBodyBytes);
}

// Header names (lower-cased) to their trimmed values.
using HTTPHeaders = std::map<std::string, std::string, std::less<>>;

// One parsed request; made only by HTTPParser::parse. Texts are UTF-8.
class HTTPRequest {
public:
    // The first word of the request line, in the case it was sent.
    const std::string& method() const { return m_method; }
    // The last word of the request line: "HTTP/1." and the minor version.
    const std::string& version() const { return m_version; }
    // The request target up to its first "?"; of an absolute target
    // (http://host/path), the path alone.
    const std::string& path() const { return m_path; }
    // Every header line; a repeated name keeps the value of its last line
    // (repeated Transfer-Encoding lines make one list). An absolute target's
    // host stands in for the Host line.
    const HTTPHeaders& headers() const { return m_headers; }
    // Exactly Content-Length bytes, or the decoded chunks; empty without either.
    const std::string& body() const { return m_body; }

    bool operator==(const HTTPRequest&) const = default;

private:
    friend HTTPParseResult HTTPParser::parse(std::string_view, std::int64_t);
    friend class HTTPRequestReader;
    HTTPRequest(std::string method, std::string path, std::string version, HTTPHeaders headers, std::string body);

    std::string m_method;
    std::string m_version;
    std::string m_path;
    HTTPHeaders m_headers;
    std::string m_body;
};

// The outcome of parsing the bytes received so far on one connection.
class HTTPParseResult {
public:
    enum class Kind {
        complete, // a whole request
        incomplete, // may still become a request: read more
        invalid, // can never become a request: answer 400
        unsupported, // its body comes in a transfer coding other than chunked: answer 501
    };

    static HTTPParseResult complete(HTTPRequest request) { return HTTPParseResult(std::move(request)); }
    static HTTPParseResult incomplete() { return HTTPParseResult(Kind::incomplete); }
    static HTTPParseResult invalid() { return HTTPParseResult(Kind::invalid); }
    static HTTPParseResult unsupported() { return HTTPParseResult(Kind::unsupported); }

    Kind kind() const { return m_kind; }
    bool isComplete() const { return m_kind == Kind::complete; }
    // The request of a complete result; must not be called otherwise.
    const HTTPRequest& request() const { return *m_request; }

    bool operator==(const HTTPParseResult&) const = default;

private:
    explicit HTTPParseResult(Kind kind) : m_kind(kind) { }
    explicit HTTPParseResult(HTTPRequest request) : m_kind(Kind::complete), m_request(std::move(request)) { }

    Kind m_kind;
    std::optional<HTTPRequest> m_request;
};

namespace HTTPParser {

// The longest buffer that may still lack the blank line ending the header block.
inline constexpr std::size_t maxHeaderBytes = 16384;

// Parses everything received so far on one connection. Keeps no state: the
// caller appends each new chunk to its buffer and parses the whole buffer
// again until the result is complete or invalid. A body longer than
// `maxBodyBytes` is refused as soon as the header block is complete.
HTTPParseResult parse(std::string_view buffer, std::int64_t maxBodyBytes);

// The whole response: status line, Content-Type (only with a body),
// Content-Length, Connection: close, Cache-Control: no-store, blank line, body.
std::string response(int status, std::string_view reason, std::string_view body, std::string_view contentType);

} // namespace HTTPParser

// Decodes a chunked body (RFC 9112, 7.1) as its bytes arrive: chunk sizes in
// hexadecimal, chunk extensions (checked, then ignored), the last chunk and a
// trailer section (checked, then ignored). Each call takes everything received
// after the header block so far and goes on where the last one stopped, so the
// whole body costs time linear in its bytes however it is split.
class HTTPChunkedDecoder {
public:
    enum class Step {
        more, // not at its end yet
        invalid, // can never be a chunked body within the limits
        done, // the body is whole
    };

    // The longest size line, and the longest trailer section.
    static constexpr std::size_t maxLineBytes = 4096;
    // Bytes of framing allowed beside the decoded body's own.
    static constexpr std::size_t maxFramingBytes = 65536;

    explicit HTTPChunkedDecoder(std::int64_t maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) { }

    // `received`: every byte after the header block so far; it only grows between calls.
    Step decode(std::string_view received);
    // The decoded body once done (and the part decoded so far before).
    std::string& body() { return m_body; }
    // Where the chunked body ended in `received`, once done.
    std::size_t end() const { return m_position; }
    std::size_t examinedBytes() const { return m_examined; }

private:
    enum class State { size, data, dataEnd, trailer, done };

    // The line starting at m_position, without its CR LF; none while its end has not come.
    std::optional<std::string_view> line(std::string_view received, std::size_t limit);

    std::int64_t m_maxBodyBytes;
    State m_state = State::size;
    std::size_t m_position = 0; // the first byte not yet taken
    std::size_t m_searchFrom = 0; // where the search for the current line's end resumes
    std::size_t m_chunkLeft = 0;
    std::size_t m_trailerBytes = 0;
    std::size_t m_examined = 0;
    Step m_step = Step::more;
    std::string m_body;
};

// Collects the bytes of one connection as they arrive and answers, after every
// read, exactly what HTTPParser::parse would answer for everything received so
// far, in time linear in the bytes: the blank line is looked for only among the
// new bytes, the header block is parsed once, and the body is only counted until
// all of it is there. Once complete or invalid, the answer no longer changes.
class HTTPRequestReader {
public:
    explicit HTTPRequestReader(std::int64_t maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) { }

    // Adds newly received bytes and gives the answer for the whole buffer,
    // which the reader keeps until the next append.
    const HTTPParseResult& append(std::string_view bytes);

    std::size_t bufferedBytes() const { return m_buffer.size(); }
    // The whole header block has arrived and was accepted; the body may still be on its way.
    bool hasHead() const { return m_head.has_value(); }
    // The bytes looked at so far, each search and parse counted: stays within
    // a small multiple of bufferedBytes() however the request is split.
    std::size_t examinedBytes() const { return m_examined; }

private:
    HTTPParseResult decide();

    std::int64_t m_maxBodyBytes;
    std::string m_buffer;
    std::size_t m_searchFrom = 0; // where the search for the blank line resumes
    std::size_t m_bodyStart = 0; // after the blank line, once found
    std::size_t m_bodyLength = 0;
    std::optional<HTTPChunkedDecoder> m_chunks; // when the body comes in chunks
    std::optional<HTTPRequest> m_head; // method, path and headers once the block is parsed
    HTTPParseResult m_result = HTTPParseResult::incomplete(); // final once no longer incomplete
    std::size_t m_examined = 0;
};

namespace LocalRequestGuard {

// True when the request comes with a loopback Host for `port`, no foreign
// Origin, and "Bearer " followed by exactly `token`. An empty token refuses all.
bool isAllowed(const HTTPRequest& request, std::uint16_t port, std::string_view token);

// Compares the bytes of two texts in a time that depends only on their lengths.
// Used by isAllowed; not meant for callers outside the core library.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace LocalRequestGuard

} // namespace halvex

#include "HalvexCore/Mcp/LocalHTTP.h"

#include "HalvexCore/Foundation/Utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <charconv>
#include <limits>
#include <memory>

namespace halvex {

HTTPRequest::HTTPRequest(std::string method, std::string path, HTTPHeaders headers, std::string body)
    : m_method(std::move(method)), m_path(std::move(path)), m_headers(std::move(headers)), m_body(std::move(body))
{
}

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr std::string_view headerEnd = "\r\n\r\n";

// Blanks: the horizontal tab and the Unicode space separators (category Zs).
bool isBlank(char32_t c)
{
    if (c == U'\t' || c == U' ')
        return true;
    if (c < 0x80)
        return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Whether an ASCII byte ends the blanks at that end of the text.
bool endsBlanks(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && byte != '\t' && byte != ' ';
}

// Removes blanks at both ends of well-formed UTF-8 text.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && !endsBlanks(text.front())) {
        const Utf8::Sequence s = Utf8::sequenceAt(text);
        if (s.length == 0 || !isBlank(s.codePoint))
            break;
        text.remove_prefix(s.length);
    }
    while (!text.empty() && !endsBlanks(text.back())) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const Utf8::Sequence s = Utf8::sequenceAt(text.substr(start));
        if (s.length == 0 || !isBlank(s.codePoint))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The full Unicode lower-case mapping of well-formed UTF-8 text.
std::string lowercased(std::string_view text)
{
    std::string out(text);
    if (isAscii(text)) {
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_FAILURE(status))
        return out;
    // A lower-case mapping at most triples the length in UTF-8; retry on overflow anyway.
    out.resize(text.size() * 3 + 4);
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
            text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::string(text);
}

// An optional sign, then one or more ASCII digits and nothing else, in the signed 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// The request target up to its first "?": the first non-empty piece between
// question marks, or the whole target when every piece is empty.
std::string_view pathOf(std::string_view target)
{
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('?', start);
        if (end == std::string_view::npos)
            end = target.size();
        if (end > start)
            return target.substr(start, end - start);
        start = end + 1;
    }
    return target;
}

// What the header block says: the request line's method and path, the
// headers, and the announced body length.
struct Head {
    std::string method;
    std::string path;
    HTTPHeaders headers;
    std::size_t bodyLength = 0;
};

// Parses the bytes before the blank line; none when they can never start a
// request (bad UTF-8, request line or header line, or a body length that is
// malformed, negative or above `maxBodyBytes`).
std::optional<Head> parseHead(std::string_view block, std::int64_t maxBodyBytes)
{
    if (!Utf8::isValid(block))
        return std::nullopt;

    // The request line: exactly three pieces separated by runs of spaces.
    std::size_t lineEnd = block.find(crlf);
    const std::string_view requestLine = block.substr(0, lineEnd);
    std::string_view pieces[3];
    std::size_t count = 0;
    for (std::size_t i = 0; i < requestLine.size();) {
        if (requestLine[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = requestLine.find(' ', i);
        if (end == std::string_view::npos)
            end = requestLine.size();
        if (count == 3)
            return std::nullopt;
        pieces[count++] = requestLine.substr(i, end - i);
        i = end;
    }
    if (count != 3 || !pieces[2].starts_with("HTTP/1."))
        return std::nullopt;

    // Header lines: "name: value"; no folding, the last of a repeated name wins.
    HTTPHeaders headers;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + crlf.size();
        lineEnd = block.find(crlf, start);
        const std::string_view line
            = block.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        std::string name = lowercased(trimBlanks(line.substr(0, colon)));
        headers.insert_or_assign(std::move(name), std::string(trimBlanks(line.substr(colon + 1))));
    }

    // The body length, checked before the body arrives.
    std::int64_t length = 0;
    if (const auto entry = headers.find("content-length"); entry != headers.end()) {
        const std::optional<std::int64_t> value = decimalInteger(entry->second);
        if (!value || *value < 0)
            return std::nullopt;
        length = *value;
    }
    if (length > maxBodyBytes)
        return std::nullopt;

    return Head{ std::string(pieces[0]), std::string(pathOf(pieces[1])), std::move(headers),
        static_cast<std::size_t>(length) };
}

} // namespace

namespace HTTPParser {

HTTPParseResult parse(std::string_view buffer, std::int64_t maxBodyBytes)
{
    const std::size_t blankLine = buffer.find(headerEnd);
    if (blankLine == std::string_view::npos)
        return buffer.size() > maxHeaderBytes ? HTTPParseResult::invalid() : HTTPParseResult::incomplete();

    std::optional<Head> head = parseHead(buffer.substr(0, blankLine), maxBodyBytes);
    if (!head)
        return HTTPParseResult::invalid();

    const std::size_t bodyStart = blankLine + headerEnd.size();
    if (buffer.size() - bodyStart < head->bodyLength)
        return HTTPParseResult::incomplete();

    return HTTPParseResult::complete(HTTPRequest(std::move(head->method), std::move(head->path),
        std::move(head->headers), std::string(buffer.substr(bodyStart, head->bodyLength))));
}

std::string response(int status, std::string_view reason, std::string_view body, std::string_view contentType)
{
    std::string out;
    out.reserve(128 + reason.size() + contentType.size() + body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason;
    out += crlf;
    if (!body.empty()) {
        out += "Content-Type: ";
        out += contentType;
        out += crlf;
    }
    out += "Content-Length: ";
    out += std::to_string(body.size());
    out += crlf;
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    out += crlf;
    out += body;
    return out;
}

} // namespace HTTPParser

const HTTPParseResult& HTTPRequestReader::append(std::string_view bytes)
{
    if (m_result.kind() != HTTPParseResult::Kind::incomplete)
        return m_result;
    m_buffer.append(bytes);
    m_result = decide();
    return m_result;
}

HTTPParseResult HTTPRequestReader::decide()
{
    if (!m_head) {
        // The blank line may straddle the old end, so resume three bytes before it.
        const std::size_t blankLine = std::string_view(m_buffer).find(headerEnd, m_searchFrom);
        m_examined += m_buffer.size() - m_searchFrom;
        if (blankLine == std::string_view::npos) {
            m_searchFrom = m_buffer.size() < headerEnd.size() ? 0 : m_buffer.size() - (headerEnd.size() - 1);
            return m_buffer.size() > HTTPParser::maxHeaderBytes ? HTTPParseResult::invalid()
                                                                : HTTPParseResult::incomplete();
        }
        m_examined += blankLine;
        std::optional<Head> head = parseHead(std::string_view(m_buffer).substr(0, blankLine), m_maxBodyBytes);
        if (!head)
            return HTTPParseResult::invalid();
        m_bodyStart = blankLine + headerEnd.size();
        m_bodyLength = head->bodyLength;
        m_head = HTTPRequest(std::move(head->method), std::move(head->path), std::move(head->headers), {});
    }
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return HTTPParseResult::incomplete();
    m_examined += m_bodyLength;
    HTTPRequest request = std::move(*m_head);
    request.m_body = m_buffer.substr(m_bodyStart, m_bodyLength);
    return HTTPParseResult::complete(std::move(request));
}

namespace LocalRequestGuard {

bool isAllowed(const HTTPRequest& request, std::uint16_t port, std::string_view token)
{
    const HTTPHeaders& headers = request.headers();
    if (headers.empty())
        return false;

    const std::string portText = std::to_string(port);
    const auto host = headers.find("host");
    if (host == headers.end())
        return false;
    const std::string hostValue = lowercased(host->second);
    if (hostValue != "127.0.0.1:" + portText && hostValue != "localhost:" + portText)
        return false;

    if (const auto origin = headers.find("origin"); origin != headers.end()) {
        const std::string originValue = lowercased(origin->second);
        if (originValue != "http://127.0.0.1:" + portText && originValue != "http://localhost:" + portText)
            return false;
    }

    if (token.empty())
        return false;

    constexpr std::string_view scheme = "Bearer ";
    const auto authorization = headers.find("authorization");
    if (authorization == headers.end() || !std::string_view(authorization->second).starts_with(scheme))
        return false;
    return constantTimeEquals(std::string_view(authorization->second).substr(scheme.size()), token);
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace LocalRequestGuard

} // namespace halvex

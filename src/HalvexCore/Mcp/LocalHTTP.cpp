/*
 * Turns the raw bytes of an HTTP/1.x connection into one request, builds the text of a reply, and
 * decides whether a request may be served. HTTPParser::parse judges a whole buffer afresh on each
 * call, while HTTPRequestReader keeps what it has received and resumes where it stopped; both go
 * through parseHead, so they judge a head alike. The head settles the path, the headers and the
 * framing before the body is looked at. A chunked body then goes to HTTPChunkedDecoder, which
 * keeps offsets into its input and so must be given the same text, only longer, on each call.
 * LocalRequestGuard works on the finished request and looks headers up by the lower-case names
 * parseHead stores.
 */
#include "HalvexCore/Mcp/LocalHTTP.h"

#include "HalvexCore/Foundation/HexDigit.h"
#include "HalvexCore/Foundation/Utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <vector>

namespace halvex {

HTTPRequest::HTTPRequest(
    std::string method, std::string path, std::string version, HTTPHeaders headers, std::string body)
    : m_method(std::move(method)),
      m_version(std::move(version)),
      m_path(std::move(path)),
      m_headers(std::move(headers)),
      m_body(std::move(body))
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
    // Space is the only ASCII character in category Zs, so the rest of ASCII is settled without
    // asking ICU.
    if (c < 0x80)
        return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Whether an ASCII byte ends the blanks at that end of the text.
bool endsBlanks(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // A byte from 0x80 up may belong to a multi-byte blank such as U+00A0 (C2 A0), so it does not
    // end the blanks by itself; trimBlanks decodes it to find out.
    return byte < 0x80 && byte != '\t' && byte != ' ';
}

// Removes blanks at both ends of well-formed UTF-8 text.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && !endsBlanks(text.front())) {
        const Utf8::Sequence s = Utf8::sequenceAt(text);
        // A sequence of length 0 would remove nothing and loop for ever, hence the break.
        if (s.length == 0 || !isBlank(s.codePoint))
            break;
        text.remove_prefix(s.length);
    }
    while (!text.empty() && !endsBlanks(text.back())) {
        std::size_t start = text.size() - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, so that a character is
        // removed whole: for a text ending in C2 A0, start moves from A0 to C2 and both bytes go.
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
    // The copy is also the answer when ICU cannot open a case map: the text then comes back
    // unchanged.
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
        // On overflow ICU returns the length it needs, so the second attempt has a buffer of the
        // right size.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        // The buffer was made larger than the result, so it is cut to the length ICU wrote.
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
    // The digits are gathered unsigned because the lowest int64 has the magnitude 2^63, one more
    // than a positive int64 can hold.
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the sum cannot wrap. The uint64 maximum ends in 1615: after
        // 1844674407370955161 a digit 5 still fits, while a digit 6 lowers the bound to ...160 and
        // is refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        // The lowest value is returned by name, since its magnitude has no positive int64 that
        // could be negated.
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

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    // Only the text is folded, so the prefix must be passed in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// An absolute target (http://authority/path?query): its authority and the
// target that is left, "/" when it names no path; none for any other form.
std::optional<std::pair<std::string_view, std::string_view>> absoluteTarget(std::string_view target)
{
    constexpr std::string_view scheme = "http://";
    if (!startsWithIgnoringCase(target, scheme))
        return std::nullopt;
    target.remove_prefix(scheme.size());
    const std::size_t authorityEnd = std::min(target.find_first_of("/?#"), target.size());
    const std::string_view authority = target.substr(0, authorityEnd);
    std::string_view rest = target.substr(authorityEnd);
    rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
    return std::pair{ authority, rest.empty() || rest.front() != '/' ? std::string_view("/") : rest };
}

bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The elements of a comma-separated list, blanks around each removed, empty ones dropped.
std::vector<std::string> listElements(std::string_view value)
{
    std::vector<std::string> elements;
    while (true) {
        const std::size_t comma = value.find(',');
        // Without a comma the count is npos, and substr takes all that is left as the last
        // element.
        std::string_view element = value.substr(0, comma);
        while (!element.empty() && isSpaceOrTab(element.front()))
            element.remove_prefix(1);
        while (!element.empty() && isSpaceOrTab(element.back()))
            element.remove_suffix(1);
        // Elements are stored in lower case, so callers can compare coding names without regard to
        // case.
        if (!element.empty())
            elements.push_back(lowercased(element));
        if (comma == std::string_view::npos)
            return elements;
        value.remove_prefix(comma + 1);
    }
}

// What the header block says: the request line's method and path, the
// headers, and how the body is framed.
struct Head {
    std::string method;
    std::string path;
    std::string version;
    HTTPHeaders headers;
    // Stays 0 for a chunked body, whose length is known only once it has been decoded.
    std::size_t bodyLength = 0;
    bool chunked = false;
};

// Parses the bytes before the blank line; none when they can never start a
// request, with `refusal` saying how to answer (bad UTF-8, request line or
// header line, a body length that is malformed, negative or above
// `maxBodyBytes`, or framing that could be read two ways: invalid; a transfer
// coding other than chunked: unsupported).
std::optional<Head> parseHead(std::string_view block, std::int64_t maxBodyBytes, HTTPParseResult::Kind& refusal)
{
    // Set first, so that each early return below means invalid; only the branch for several
    // codings changes it.
    refusal = HTTPParseResult::Kind::invalid;
    // Must come before the rest: trimBlanks and lowercased expect well-formed UTF-8.
    if (!Utf8::isValid(block))
        return std::nullopt;

    // The request line: exactly three pieces separated by runs of spaces.
    std::size_t lineEnd = block.find(crlf);
    // The block stops before the blank line, so its last line has no CRLF. With no header lines
    // lineEnd is npos, the request line is the whole block, and the header loop below does not
    // run.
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
        // A fourth piece, as in "GET /a b HTTP/1.1", refuses the line; the test also keeps the
        // write below inside the array.
        if (count == 3)
            return std::nullopt;
        pieces[count++] = requestLine.substr(i, end - i);
        i = end;
    }
    if (count != 3 || !pieces[2].starts_with("HTTP/1."))
        return std::nullopt;

    // Header lines: "name: value"; the last of a repeated name wins. A line
    // that begins with a blank (a folded line, or blanks before the first
    // field) and blanks between a name and its colon are refused, as are two
    // Host lines and two different lengths.
    HTTPHeaders headers;
    int hostLines = 0;
    std::optional<std::string> contentLength;
    std::optional<std::string> transferEncoding;
    while (lineEnd != std::string_view::npos) {
        // lineEnd is the CRLF that closed the previous line; once a line is found to have none, it
        // was the last and the loop ends.
        const std::size_t start = lineEnd + crlf.size();
        lineEnd = block.find(crlf, start);
        const std::string_view line
            = block.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view rawName = line.substr(0, colon);
        // Any blank that trimming would take off shows as a shorter name, which catches both "
        // Host: x" and "Host : x".
        if (trimBlanks(rawName).size() != rawName.size())
            return std::nullopt;
        // One spelling for all names makes "Host" and "HOST" the same key, both for the repeat
        // checks here and for later lookups.
        std::string name = lowercased(rawName);
        std::string value(trimBlanks(line.substr(colon + 1)));
        // Counted here because insert_or_assign below would silently replace the first Host with
        // the second.
        if (name == "host" && ++hostLines > 1)
            return std::nullopt;
        if (name == "content-length") {
            // The comparison is of text, not of numbers: "5" twice passes, while "5" and "05" are
            // refused.
            if (contentLength && *contentLength != value)
                return std::nullopt;
            contentLength = value;
        }
        if (name == "transfer-encoding") {
            // Repeated lines form one list in the order received, so "gzip" followed by "chunked"
            // is judged as "gzip, chunked". The header is stored in the joined form too.
            transferEncoding = transferEncoding ? *transferEncoding + ", " + value : value;
            value = *transferEncoding;
        }
        headers.insert_or_assign(std::move(name), std::move(value));
    }

    // The path; an absolute target names the host itself, which counts instead of any Host line.
    std::string_view path = pathOf(pieces[1]);
    if (const auto absolute = absoluteTarget(pieces[1])) {
        path = pathOf(absolute->second);
        headers.insert_or_assign("host", std::string(absolute->first));
    }

    // The framing, checked before the body arrives.
    Head head{ std::string(pieces[0]), std::string(path), std::string(pieces[2]), std::move(headers), 0, false };
    if (transferEncoding) {
        // Both framings at once, or a coding an HTTP/1.0 client cannot have meant: the length is not known.
        if (contentLength || pieces[2] == "HTTP/1.0")
            return std::nullopt;
        const std::vector<std::string> codings = listElements(*transferEncoding);
        // Only a final "chunked" marks where the body ends, so "gzip" alone is invalid. "gzip,
        // chunked" passes this test and is answered as unsupported below.
        if (codings.empty() || codings.back() != "chunked" || std::count(codings.begin(), codings.end(), "chunked") > 1)
            return std::nullopt;
        if (codings.size() > 1) {
            refusal = HTTPParseResult::Kind::unsupported;
            return std::nullopt;
        }
        // HTTPChunkedDecoder casts the limit to unsigned, where -1 would become an enormous
        // allowance, so a negative limit has to stop here. It refuses bodies of a given length as
        // well, even empty ones, since 0 is above it.
        if (maxBodyBytes < 0)
            return std::nullopt;
        head.chunked = true;
        return head;
    }

    // Without Content-Length or chunked coding the body is empty.
    std::int64_t length = 0;
    if (contentLength) {
        const std::optional<std::int64_t> value = decimalInteger(*contentLength);
        // decimalInteger accepts a minus sign, so negative lengths are turned away here, before
        // the cast to size_t.
        if (!value || *value < 0)
            return std::nullopt;
        length = *value;
    }
    if (length > maxBodyBytes)
        return std::nullopt;
    head.bodyLength = static_cast<std::size_t>(length);
    return head;
}

HTTPParseResult refused(HTTPParseResult::Kind kind)
{
    return kind == HTTPParseResult::Kind::unsupported ? HTTPParseResult::unsupported() : HTTPParseResult::invalid();
}

// chunk-ext = *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] )
bool isChunkExtension(std::string_view text)
{
    // The lambdas share the cursor i, and each moves it past what it accepts. An empty text
    // passes, as a plain size line has no extension; `;a=1;b="x;y"` passes because the second
    // semicolon of the value part lies inside the quotes; a lone ";" fails for want of a name.
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && isSpaceOrTab(text[i]))
            ++i;
    };
    const auto token = [&] {
        const std::size_t start = i;
        while (i < text.size() && isTokenChar(text[i]))
            ++i;
        return i > start;
    };
    const auto quoted = [&] {
        if (i >= text.size() || text[i] != '"')
            return false;
        for (++i; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c == '\\') {
                // A backslash takes the next byte with it, so an escaped quote does not close the
                // string; a text that ends right after the backslash is refused.
                if (++i == text.size())
                    return false;
                const auto escaped = static_cast<unsigned char>(text[i]);
                if (escaped < 0x20 ? escaped != '\t' : escaped == 0x7F)
                    return false;
            } else if (c < 0x20 ? c != '\t' : c == 0x7F) {
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    };
    for (;;) {
        skipBlanks();
        if (i == text.size())
            return true;
        if (text[i] != ';')
            return false;
        ++i;
        skipBlanks();
        if (!token())
            return false;
        skipBlanks();
        if (i < text.size() && text[i] == '=') {
            ++i;
            skipBlanks();
            // token() leaves the cursor in place when it fails, so quoted() starts at the same
            // byte.
            if (!token() && !quoted())
                return false;
        }
    }
}

// field-name ":" OWS field-value OWS, the value of visible characters, blanks and bytes above 0x7F.
bool isFieldLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
        return false;
    // Lines are split only at CRLF, so a lone CR or LF would still be inside the line; being
    // control characters, they are refused here.
    return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(colon) + 1, line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
}

} // namespace

std::optional<std::string_view> HTTPChunkedDecoder::line(std::string_view received, std::size_t limit)
{
    // Hands out the text up to the next CRLF and moves m_position past it. An empty result means
    // either that more bytes are needed or that m_step has just become invalid, so callers return
    // m_step. Starting at m_searchFrom spares a long unfinished line from being searched again on
    // each call.
    const std::size_t from = std::max(m_searchFrom, m_position);
    const std::size_t end = received.find(crlf, from);
    m_examined += (end == std::string_view::npos ? received.size() : end + crlf.size()) - from;
    if (end == std::string_view::npos) {
        // A CR at the very end may yet begin the line's end.
        m_searchFrom = std::max(m_position, received.size() - (received.empty() ? 0 : 1));
        // The one byte beyond the limit may be the CR of the line's end. With a limit of 10, 11
        // pending bytes still wait and 12 are refused.
        if (received.size() - m_position > limit + 1)
            m_step = Step::invalid;
        return std::nullopt;
    }
    const std::string_view text = received.substr(m_position, end - m_position);
    if (text.size() > limit) {
        m_step = Step::invalid;
        return std::nullopt;
    }
    m_position = end + crlf.size();
    m_searchFrom = m_position;
    return text;
}

HTTPChunkedDecoder::Step HTTPChunkedDecoder::decode(std::string_view received)
{
    // The states run size, data, dataEnd and back to size; a chunk of size 0 leads to trailer and
    // done. For "5", "hello", "0" and an empty line, each ended by CRLF, m_position goes 3, 8, 10,
    // 13, 15. Once m_step is done or invalid the loop is not entered, so later calls repeat that
    // answer.
    while (m_step == Step::more) {
        switch (m_state) {
        case State::size: {
            const std::optional<std::string_view> sizeLine = line(received, maxLineBytes);
            if (!sizeLine)
                return m_step;
            // 1*HEXDIG, then extensions; no chunk may take the body past its limit.
            const auto room = static_cast<std::uint64_t>(m_maxBodyBytes) - m_body.size();
            std::uint64_t size = 0;
            std::size_t digits = 0;
            for (; digits < sizeLine->size(); ++digits) {
                const int digit = hexDigitValue((*sizeLine)[digits]);
                if (digit < 0)
                    break;
                // Refuses before the multiplication can overflow. With room for 100 bytes, "64"
                // gives 6 and then 100 and passes, "65" gives 101 and fails the test below, and
                // "70" stops here because 7 is above 100 / 16 = 6.
                if (size > room / 16)
                    return m_step = Step::invalid;
                size = size * 16 + static_cast<std::uint64_t>(digit);
                if (size > room)
                    return m_step = Step::invalid;
            }
            // At least one hex digit is required, and whatever follows the digits must parse as
            // extensions.
            if (digits == 0 || !isChunkExtension(sizeLine->substr(digits)))
                return m_step = Step::invalid;
            // The framing may not outgrow the body by more than a fixed allowance.
            if (m_position - m_body.size() > maxFramingBytes + m_body.size())
                return m_step = Step::invalid;
            m_chunkLeft = static_cast<std::size_t>(size);
            m_state = size == 0 ? State::trailer : State::data;
            break;
        }
        case State::data: {
            // A chunk may arrive in parts: what is there is copied at once, and m_chunkLeft
            // carries the remainder over to the next call.
            const std::size_t take = std::min(received.size() - m_position, m_chunkLeft);
            m_body.append(received.substr(m_position, take));
            m_position += take;
            m_examined += take;
            m_chunkLeft -= take;
            if (m_chunkLeft > 0)
                return m_step;
            m_state = State::dataEnd;
            break;
        }
        case State::dataEnd: {
            const std::string_view end = received.substr(m_position, crlf.size());
            // end holds zero, one or two bytes here. An empty one or a lone CR is a prefix of CRLF
            // and waits for more, while a wrong byte is refused without waiting for its neighbour.
            if (!crlf.starts_with(end))
                return m_step = Step::invalid;
            if (end.size() < crlf.size())
                return m_step;
            m_position += crlf.size();
            m_searchFrom = m_position;
            m_state = State::size;
            break;
        }
        case State::trailer: {
            // The limit shrinks by what earlier trailer lines used. The check below keeps
            // m_trailerBytes within maxHeaderBytes, so the subtraction cannot wrap.
            const std::optional<std::string_view> field = line(received, HTTPParser::maxHeaderBytes - m_trailerBytes);
            if (!field)
                return m_step;
            if (field->empty()) {
                m_state = State::done;
                return m_step = Step::done;
            }
            m_trailerBytes += field->size() + crlf.size();
            // line() does not count the CRLF, so a field that just fits its limit can still pass
            // the total here. Trailer fields are checked and counted but not kept, so they cannot
            // alter the request's headers.
            if (m_trailerBytes > HTTPParser::maxHeaderBytes || !isFieldLine(*field))
                return m_step = Step::invalid;
            break;
        }
        case State::done:
            return m_step = Step::done;
        }
    }
    return m_step;
}

namespace HTTPParser {

HTTPParseResult parse(std::string_view buffer, std::int64_t maxBodyBytes)
{
    // Nothing is kept between calls: after incomplete, the caller passes the whole buffer again
    // with more bytes at its end.
    const std::size_t blankLine = buffer.find(headerEnd);
    if (blankLine == std::string_view::npos)
        return buffer.size() > maxHeaderBytes ? HTTPParseResult::invalid() : HTTPParseResult::incomplete();

    HTTPParseResult::Kind refusal = HTTPParseResult::Kind::invalid;
    std::optional<Head> head = parseHead(buffer.substr(0, blankLine), maxBodyBytes, refusal);
    if (!head)
        return refused(refusal);

    const std::size_t bodyStart = blankLine + headerEnd.size();
    if (head->chunked) {
        // A new decoder on each call starts at the first chunk again; HTTPRequestReader keeps its
        // decoder instead.
        HTTPChunkedDecoder chunks(maxBodyBytes);
        switch (chunks.decode(buffer.substr(bodyStart))) {
        case HTTPChunkedDecoder::Step::more:
            return HTTPParseResult::incomplete();
        case HTTPChunkedDecoder::Step::invalid:
            return HTTPParseResult::invalid();
        case HTTPChunkedDecoder::Step::done:
            break;
        }
        return HTTPParseResult::complete(HTTPRequest(std::move(head->method), std::move(head->path),
            std::move(head->version), std::move(head->headers), std::move(chunks.body())));
    }
    // bodyStart is at most the buffer's size, so the subtraction cannot wrap. Bytes after the body
    // are ignored.
    if (buffer.size() - bodyStart < head->bodyLength)
        return HTTPParseResult::incomplete();

    return HTTPParseResult::complete(HTTPRequest(std::move(head->method), std::move(head->path),
        std::move(head->version), std::move(head->headers), std::string(buffer.substr(bodyStart, head->bodyLength))));
}

std::string response(int status, std::string_view reason, std::string_view body, std::string_view contentType)
{
    std::string out;
    // The fixed text takes at most 115 bytes with a three-digit status and a 20-digit length, so
    // the string need not grow while it is filled.
    out.reserve(128 + reason.size() + contentType.size() + body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason;
    out += crlf;
    // An empty body gets no Content-Type but still a Content-Length of 0. reason and contentType
    // are written as given, so they must not contain line breaks.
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
    // Once the request is complete or refused, further bytes are dropped and the same result is
    // returned. The reference is to a member, so a later append that is still undecided changes
    // what it shows.
    if (m_result.kind() != HTTPParseResult::Kind::incomplete)
        return m_result;
    m_buffer.append(bytes);
    m_result = decide();
    return m_result;
}

HTTPParseResult HTTPRequestReader::decide()
{
    // An empty m_head means the blank line has not been found; setting it once keeps the head from
    // being parsed again as the body arrives.
    if (!m_head) {
        // The blank line may straddle the old end, so resume three bytes before it.
        const std::size_t blankLine = std::string_view(m_buffer).find(headerEnd, m_searchFrom);
        m_examined += m_buffer.size() - m_searchFrom;
        if (blankLine == std::string_view::npos) {
            // A buffer of 10 bytes resumes at 7: up to three of its last bytes can be the start of
            // the four-byte mark.
            m_searchFrom = m_buffer.size() < headerEnd.size() ? 0 : m_buffer.size() - (headerEnd.size() - 1);
            return m_buffer.size() > HTTPParser::maxHeaderBytes ? HTTPParseResult::invalid()
                                                                : HTTPParseResult::incomplete();
        }
        // parseHead reads the head once more after the search, so its bytes are counted a second
        // time.
        m_examined += blankLine;
        HTTPParseResult::Kind refusal = HTTPParseResult::Kind::invalid;
        std::optional<Head> head = parseHead(std::string_view(m_buffer).substr(0, blankLine), m_maxBodyBytes, refusal);
        if (!head)
            return refused(refusal);
        m_bodyStart = blankLine + headerEnd.size();
        m_bodyLength = head->bodyLength;
        // The decoder lives as long as the reader, because its state and offsets must carry over
        // from one append to the next.
        if (head->chunked)
            m_chunks.emplace(m_maxBodyBytes);
        m_head = HTTPRequest(
            std::move(head->method), std::move(head->path), std::move(head->version), std::move(head->headers), {});
    }
    if (m_chunks) {
        const std::size_t before = m_chunks->examinedBytes();
        // The view is made anew each time since appending may move the buffer's storage; it still
        // starts at the same body byte, which the decoder's offsets depend on.
        const HTTPChunkedDecoder::Step step = m_chunks->decode(std::string_view(m_buffer).substr(m_bodyStart));
        // examinedBytes() is a running total, so only what this call added is counted.
        m_examined += m_chunks->examinedBytes() - before;
        if (step == HTTPChunkedDecoder::Step::more)
            return HTTPParseResult::incomplete();
        if (step == HTTPChunkedDecoder::Step::invalid)
            return HTTPParseResult::invalid();
        // Moving out of m_head is possible because this result is final: append does not call
        // decide() again after it.
        HTTPRequest request = std::move(*m_head);
        request.m_body = std::move(m_chunks->body());
        return HTTPParseResult::complete(std::move(request));
    }
    // As the head is already checked, waiting for the body costs only this comparison per append.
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
    // The port is part of the match: for port 8080, "localhost:8080" passes and plain "localhost"
    // does not. A web page whose own domain name resolves to this machine still sends that name as
    // Host and is refused.
    if (hostValue != "127.0.0.1:" + portText && hostValue != "localhost:" + portText)
        return false;

    // Browsers add Origin to cross-site requests while other clients usually leave it out, so a
    // missing one passes and a present one must name this server.
    if (const auto origin = headers.find("origin"); origin != headers.end()) {
        const std::string originValue = lowercased(origin->second);
        if (originValue != "http://127.0.0.1:" + portText && originValue != "http://localhost:" + portText)
            return false;
    }

    // An empty token refuses every request; constantTimeEquals would otherwise find it equal to an
    // empty credential.
    if (token.empty())
        return false;

    // The scheme is matched with its case and its single space, so "bearer x" is refused.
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
    // Every pair of bytes is XORed and the results gathered, so the time taken does not tell where
    // the first difference lies: "abc" against "abd" gives 0, 0 and 7. volatile keeps the compiler
    // from leaving the loop early.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace LocalRequestGuard

} // namespace halvex

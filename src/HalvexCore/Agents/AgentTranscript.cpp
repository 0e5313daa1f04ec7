/*
 * Turns the tail of a JSON-lines transcript into a Summary, and a token count into a short label.
 * read loads the tail through a descriptor owned by File, drops the cut first line, checks the
 * encoding and hands the text to summarize. That walks the lines from last to first and fills each
 * field from the first entry that supplies it, so newer values win over older ones. Two entry
 * layouts are understood: a "message" object under type "assistant", and a "payload" object with a
 * type of its own. Unusable input leads to empty fields, not to an exception from the parser.
 */
#include "HalvexCore/Agents/AgentTranscript.h"

#include "HalvexCore/Agents/AgentJson.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvex::AgentTranscript {

namespace {

using nlohmann::json;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// A JSON number as a whole number (a fraction dropped, out-of-range values
// held at the limits); nothing for any other value.
std::optional<std::int64_t> number(const json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(int64Max) ? int64Max : static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    // The range is checked before the cast, because converting a double that does not fit into an
    // int64 is undefined behaviour. The comparisons are negated so that NaN, which fails every
    // comparison, takes the first branch and gives 0. 12.9 becomes 12 and 1e30 becomes int64Max.
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        if (!(value > -9.2e18))
            return value < 0 ? int64Min : 0;
        if (!(value < 9.2e18))
            return int64Max;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// Adds without wrapping round. A sum can only overflow when both operands have the same sign, so
// the sign of b alone tells which limit to return.
std::int64_t addClamped(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : int64Min;
    return sum;
}

// The texts under "text" of the items, joined by a blank line; nothing when none.
std::optional<QString> joinedTexts(const std::vector<const std::string*>& texts)
{
    // An empty list must give nothing rather than an empty string: summarize takes a set
    // lastAnswer as found and would stop looking in older messages.
    if (texts.empty())
        return std::nullopt;
    QStringList parts;
    for (const std::string* text : texts)
        parts.append(QString::fromStdString(*text));
    return parts.join(QStringLiteral("\n\n"));
}

// Strict UTF-8 check: it also refuses overlong forms, surrogates and code points above 0x10FFFF.
// Each lead byte gives the length and the first bits, and each following byte adds six more. E2 82
// AC starts with 2, becomes 0x82 and then 0x20AC, which is in range for three bytes.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to length - 1 bytes past i; a character
        // cut off at the end is invalid.
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// Owns a descriptor and closes it on each way out of read. It may hold the negative result of a
// failed open, which is not closed. Copying is deleted because two owners would close the same
// number twice.
class File {
public:
    explicit File(int fd) : m_fd(fd) { }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Summary read(const std::filesystem::path& path, std::int64_t maxBytes)
{
    // Only a regular file: a path from an event must not make the app wait on
    // a pipe or a device. Opening does not block either.
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The path may name something else by the time it is opened, so type and size are taken again
    // from the descriptor itself; the sizes below rely on this second result.
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};

    // With 1000 bytes and a limit of 300, start is 700, from is 699 and wanted is 301. If byte 699
    // is a line feed, the whole 300-byte tail is kept; otherwise the text begins after the next
    // line feed. A negative limit counts as 0, which, like an empty file, leaves nothing to read.
    const std::int64_t length = st.st_size;
    const std::int64_t limit = std::max<std::int64_t>(maxBytes, 0);
    const std::int64_t start = length > limit ? length - limit : 0;
    // One byte before a cut tail tells whether the tail begins a line.
    const std::int64_t from = start > 0 ? start - 1 : 0;
    const std::int64_t wanted = length - from;
    if (length - start <= 0)
        return {};

    std::string bytes(static_cast<size_t>(wanted), '\0');
    size_t got = 0;
    // pread may return fewer bytes than asked for, so it is repeated from the offset reached. A
    // return of 0 means the file has become shorter since its size was taken; the resize then cuts
    // off the unfilled zero bytes. Bytes appended meanwhile are not read.
    while (got < bytes.size()) {
        const ssize_t n = ::pread(file.fd(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);

    std::string_view text(bytes);
    if (start > 0) {
        // The first line of a cut tail is a fragment (possibly starting inside
        // a multi-byte character): the text starts after its line feed.
        const size_t feed = text.find('\n');
        if (feed == std::string_view::npos)
            return {};
        text.remove_prefix(feed + 1);
    }
    // One invalid sequence rejects the whole tail, not just the line it is in.
    if (text.empty() || !isValidUtf8(text))
        return {};
    return summarize(text);
}

Summary summarize(std::string_view text)
{
    // The lines are views into text, not copies, and empty ones are left out, including the one
    // after a final line feed.
    std::vector<std::string_view> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > begin)
            lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }

    Summary summary;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // contextWindow is not waited for: it is only filled together with a token_count payload,
        // so it can stay empty when the tokens came from the other layout.
        if (summary.lastAnswer && summary.tokens)
            break;
        json entry;
        try {
            entry = json::parse(line->begin(), line->end());
        } catch (const std::exception&) {
            // A line that does not parse, such as a last one still being written, is skipped and
            // the older lines are still used.
            continue;
        }
        if (!entry.is_object())
            continue;

        const std::string* type = AgentJson::text(entry, "type");
        const json* message = AgentJson::object(entry, "message");
        if (type && *type == "assistant" && message) {
            if (!summary.tokens) {
                if (const json* usage = AgentJson::object(*message, "usage")) {
                    // The four counters are added and a missing one counts as 0: 10, 200, 3000 and
                    // 50 give 3260. A usage object with none of them still sets tokens, to 0, and
                    // ends the search for them.
                    std::int64_t total = 0;
                    for (const char* key :
                        { "input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens", "output_tokens" })
                        total = addClamped(total, number(*usage, key).value_or(0));
                    summary.tokens = total;
                }
            }
            if (!summary.lastAnswer) {
                std::vector<const std::string*> texts;
                if (const json* content = AgentJson::listOfObjects(*message, "content")) {
                    for (const json& item : *content) {
                        const std::string* itemType = AgentJson::text(item, "type");
                        if (!itemType || *itemType != "text")
                            continue;
                        if (const std::string* itemText = AgentJson::text(item, "text"))
                            texts.push_back(itemText);
                    }
                }
                // A message without text items leaves this unset, so an older message can supply
                // the answer. The texts are copied into a QString here, before entry goes out of
                // scope at the end of the pass.
                summary.lastAnswer = joinedTexts(texts);
            }
            continue;
        }

        const json* payload = AgentJson::object(entry, "payload");
        if (!payload)
            continue;
        const std::string* payloadType = AgentJson::text(*payload, "type");
        if (!summary.tokens && payloadType && *payloadType == "token_count") {
            if (const json* info = AgentJson::object(*payload, "info")) {
                // The last usage is preferred, and the total is used only when that object is
                // absent. If total_tokens is not a number, tokens stays unset and an older entry
                // is tried.
                const json* usage = AgentJson::object(*info, "last_token_usage");
                if (!usage)
                    usage = AgentJson::object(*info, "total_token_usage");
                if (usage)
                    summary.tokens = number(*usage, "total_tokens");
                summary.contextWindow = number(*info, "model_context_window");
            }
        }
        const std::string* role = AgentJson::text(*payload, "role");
        if (!summary.lastAnswer && payloadType && *payloadType == "message" && role && *role == "assistant") {
            std::vector<const std::string*> texts;
            if (const json* content = AgentJson::listOfObjects(*payload, "content")) {
                // Unlike in the layout above, the item's own type is not checked: each item with a
                // "text" string contributes.
                for (const json& item : *content) {
                    if (const std::string* itemText = AgentJson::text(item, "text"))
                        texts.push_back(itemText);
                }
            }
            summary.lastAnswer = joinedTexts(texts);
        }
    }
    return summary;
}

QString formatTokens(std::int64_t count)
{
    // Negative counts also end here and are printed unscaled.
    if (count <= 999)
        return QString::number(count);
    const bool millions = count >= 1000000;
    const double value = static_cast<double>(count) / (millions ? 1000000.0 : 1000.0);
    char buffer[64];
    // to_chars ignores the locale, so the separator is a point everywhere. One decimal is written
    // and a trailing ".0" removed: 1000 gives "1.0" and then "1K", while 12345 gives "12.3K". The
    // largest int64 needs 15 characters, well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, result.ptr);
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    text += millions ? 'M' : 'K';
    return QString::fromStdString(text);
}

} // namespace halvex::AgentTranscript

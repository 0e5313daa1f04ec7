#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace halvex::AgentTranscript {

// What the end of an agent's transcript tells about its session.
struct Summary {
    std::optional<QString> lastAnswer; // the newest assistant message with text
    std::optional<std::int64_t> tokens; // tokens in use, from the newest entry reporting usage
    std::optional<std::int64_t> contextWindow; // the model's context window

    friend bool operator==(const Summary&, const Summary&) = default;
};

// The bytes of a transcript the app reads at most.
inline constexpr std::int64_t tailBytes = 524288;

// Summarises the last `maxBytes` bytes of the transcript at `path`. Only a
// regular file is read, and never more than that tail. Every failure gives the
// empty summary.
Summary read(const std::filesystem::path& path, std::int64_t maxBytes);

// Summarises transcript text (UTF-8, one JSON object per line), newest line
// first, stopping once both the answer and the token count are known.
Summary summarize(std::string_view text);

// A token count for display: 999, 1K, 12.3K, 1.2M.
QString formatTokens(std::int64_t count);

} // namespace halvex::AgentTranscript

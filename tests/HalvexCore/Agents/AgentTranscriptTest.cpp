/*
 * Checks how the last answer, the token count and the context window are drawn from a transcript
 * with one JSON object per line, and how token counts are shortened for display. The table passes
 * text straight to summarize, while the file tests go through read, which looks at no more than a
 * given number of bytes from the end. Both compare whole summaries, so a value that should be
 * missing is checked as strictly as one that should be there. The helpers at the top build the
 * transcript text and the expected summaries.
 */
#include "HalvexCore/Agents/AgentTranscript.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace halvex;
using AgentTranscript::Summary;

namespace {

// Ends each entry with a newline, the last one too, so an empty entry becomes an empty line.
std::string lines(std::initializer_list<const char*> entries)
{
    std::string text;
    for (const char* entry : entries) {
        text += entry;
        text += '\n';
    }
    return text;
}

// An argument without a value leaves its field unset, which is not the same as zero: a usage
// without counts gives 0 tokens, no usage at all gives none.
Summary summary(std::optional<const char*> answer, std::optional<std::int64_t> tokens,
    std::optional<std::int64_t> window = std::nullopt)
{
    Summary s;
    if (answer)
        s.lastAnswer = QString::fromUtf8(*answer);
    s.tokens = tokens;
    s.contextWindow = window;
    return s;
}

// The tool_use part carries a text of its own that must stay out of the answer. The two real texts
// are joined by an empty line.
const char* kAssistantWithText
    = R"({"type":"assistant","message":{"content":[{"type":"text","text":"First."},{"type":"tool_use","text":"no"},{"type":"text","text":"Second."}],"usage":{"input_tokens":1}}})";
// Has no text, so an answer must come from another line. Its four counts add up to 10 + 20 + 30 +
// 40 = 100.
const char* kAssistantUsageOnly
    = R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t"}],"usage":{"input_tokens":10,"cache_creation_input_tokens":20,"cache_read_input_tokens":30,"output_tokens":40}}})";

} // namespace

TEST(AgentTranscript, SummarizeTable)
{
    struct Case {
        const char* name;
        std::string text;
        Summary expected;
    };
    // Lines are taken from the newest back, and each value may come from a different line: in the
    // second row the newest line gives 100 tokens and an older one the answer. When no tokens turn
    // up, each older line replaces the window, so 1 wins over 2. In the row that stops early, the
    // newest line has both answer and tokens, so the window of 7 before it is never reached. The
    // counts "5" and true are not numbers and add nothing to the 10 left of 10.9.
    const std::vector<Case> cases{
        { "empty", "", {} },
        { "claude: tokens from the newest usage, answer from the newest text",
            lines({ R"({"type":"user","message":{"content":"hi"}})", kAssistantWithText, kAssistantUsageOnly }),
            summary("First.\n\nSecond.", 100) },
        { "usage without counts", lines({ R"({"type":"assistant","message":{"usage":{}}})" }),
            summary(std::nullopt, 0) },
        { "content as a string", lines({ R"({"type":"assistant","message":{"content":"plain"}})" }), {} },
        { "fractions dropped, non-numbers missing",
            lines(
                { R"({"type":"assistant","message":{"usage":{"input_tokens":10.9,"output_tokens":"5","cache_read_input_tokens":true}}})" }),
            summary(std::nullopt, 10) },
        { "codex: null info skipped, last usage and window",
            lines({ R"({"payload":{"type":"token_count","info":{"last_token_usage":{"total_tokens":1500},"total_token_usage":{"total_tokens":9000},"model_context_window":272000}}})",
                R"({"payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Done."},{"x":1}]}})",
                R"({"payload":{"type":"token_count","info":null}})",
                R"({"payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"thanks"}]}})" }),
            summary("Done.", 1500, 272000) },
        { "codex: total usage when there is no last usage",
            lines({ R"({"payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":42}}}})" }),
            summary(std::nullopt, 42) },
        { "codex: window from the oldest examined line when no tokens",
            lines({ R"({"payload":{"type":"token_count","info":{"model_context_window":1}}})",
                R"({"payload":{"type":"token_count","info":{"model_context_window":2}}})" }),
            summary(std::nullopt, std::nullopt, 1) },
        { "message entries never set the window",
            lines({ R"({"type":"assistant","message":{"usage":{"output_tokens":5},"model_context_window":9}})" }),
            summary(std::nullopt, 5) },
        { "stops once both are known",
            lines(
                { R"({"payload":{"type":"token_count","info":{"last_token_usage":{"total_tokens":1},"model_context_window":7}}})",
                    kAssistantWithText }),
            summary("First.\n\nSecond.", 1) },
        { "unreadable lines skipped", lines({ kAssistantWithText, "not json", "[1,2]", "{\"type\":\"assistant\"", "" }),
            summary("First.\n\nSecond.", 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentTranscript::summarize(c.text), c.expected);
    }
}

TEST(AgentTranscript, ReadsOnlyTheTail)
{
    test::TempHome home;
    EXPECT_EQ(AgentTranscript::read(home.path() / "missing.jsonl", AgentTranscript::tailBytes), Summary{});
    const auto empty = home.path() / "empty.jsonl";
    ASSERT_TRUE(FileIO::writeAtomically(empty, ""));
    EXPECT_EQ(AgentTranscript::read(empty, AgentTranscript::tailBytes), Summary{});

    // An old answer far before the tail is not seen; the cut first line is skipped.
    std::string text = lines({ R"({"type":"assistant","message":{"content":[{"type":"text","text":"Old."}]}})" });
    // This filler line is longer than the 1000 bytes read below, so that tail starts within it and
    // the old answer lies out of reach.
    text.append(2000, 'x').append("\n");
    text += lines({ kAssistantUsageOnly });
    const auto file = home.path() / "t.jsonl";
    ASSERT_TRUE(FileIO::writeAtomically(file, text));
    EXPECT_EQ(AgentTranscript::read(file, 1000), summary(std::nullopt, 100));
    // A limit of 0 reads nothing, even from a file with content.
    EXPECT_EQ(AgentTranscript::read(file, 0), Summary{});
    // A limit equal to the file's size starts at the first byte, so nothing is cut and the old
    // answer counts again.
    EXPECT_EQ(AgentTranscript::read(file, static_cast<std::int64_t>(text.size())), summary("Old.", 100));
    // A tail that begins exactly at a line keeps that line.
    const std::string last = lines({ kAssistantUsageOnly });
    // If the first line of a tail were dropped every time, this one would have nothing left and
    // the 100 tokens would be lost.
    EXPECT_EQ(AgentTranscript::read(file, static_cast<std::int64_t>(last.size())), summary(std::nullopt, 100));
}

TEST(AgentTranscript, TailCutInsideACharacterKeepsItsSummary)
{
    test::TempHome home;
    const std::string answer
        = R"({"type":"assistant","message":{"content":[{"type":"text","text":"Fertig – schön."}],"usage":{"output_tokens":3}}})";
    // The characters up to the first "ä" take bytes 0 to 8, so that letter fills bytes 9 and 10.
    // Leaving out the first 10 bytes starts the tail on its second half. The stray byte belongs to
    // the cut line and must not spoil the lines after it.
    const std::string text = "{\"note\":\"\xC3\xA4\xC3\xA4\xC3\xA4\"}\n" + answer + "\n";
    const auto file = home.path() / "t.jsonl";
    ASSERT_TRUE(FileIO::writeAtomically(file, text));
    // Start the tail on the second byte of an "ä".
    const auto limit = static_cast<std::int64_t>(text.size() - 10);
    EXPECT_EQ(AgentTranscript::read(file, limit), summary("Fertig – schön.", 3));

    // Bytes that are not UTF-8 inside the complete lines still give nothing.
    ASSERT_TRUE(FileIO::writeAtomically(file, answer + "\n{\"x\":\"\xFF\"}\n"));
    EXPECT_EQ(AgentTranscript::read(file, AgentTranscript::tailBytes), Summary{});
}

TEST(AgentTranscript, ReadsOnlyRegularFiles)
{
    test::TempHome home;
    const auto fifo = home.path() / "fifo.jsonl";
    // Opening a pipe for reading normally waits until someone opens it for writing, so a plain
    // open would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(AgentTranscript::read(fifo, AgentTranscript::tailBytes), Summary{}); // returns at once, no writer needed
    EXPECT_EQ(AgentTranscript::read(home.path(), AgentTranscript::tailBytes), Summary{});
    // This device never reaches an end and has no useful size.
    EXPECT_EQ(AgentTranscript::read("/dev/zero", AgentTranscript::tailBytes), Summary{});
}

TEST(AgentTranscript, FormatTokens)
{
    // Counts below 1000, negative ones included, are printed as they are. Others get at most one
    // decimal, and a zero decimal is dropped: 1049 is 1.049 and becomes "1K". The unit is chosen
    // before rounding, so 999950 gives "1000K" and not "1M". 1.25 is exact in binary and goes to
    // the even digit, "1.2M", while the double nearest to 1.05 lies slightly above it and gives
    // "1.1K".
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        { 0, "0" },
        { 999, "999" },
        { -5, "-5" },
        { 1000, "1K" },
        { 1049, "1K" },
        { 1050, "1.1K" },
        { 1500, "1.5K" },
        { 12345, "12.3K" },
        { 999949, "999.9K" },
        { 999950, "1000K" },
        { 999999, "1000K" },
        { 1000000, "1M" },
        { 1250000, "1.2M" },
        { 2000000, "2M" },
        { 10000000, "10M" },
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(AgentTranscript::formatTokens(count), QString::fromUtf8(text)) << count;
}

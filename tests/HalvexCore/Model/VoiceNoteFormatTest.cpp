/*
 * Runs tables of inputs through the VoiceNoteFormat functions for durations, dictation and memo
 * lines and compares the exact text that comes back. Input and expected strings pass through q, so
 * both sides are compared as decoded text. The memo line cases also rest on the duration format,
 * because the rounded length stands in brackets inside the line.
 */
#include "HalvexCore/Model/VoiceNoteFormat.h"

#include <gtest/gtest.h>

#include <limits>

using namespace halvex;

namespace {
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(VoiceNoteFormat, Duration)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    // Halves round up, not to even: 0.5 gives 0:01 and 2.5 gives 0:03. Negative values and NaN
    // give 0:00. Huge values stop at the largest signed 64-bit integer, 9223372036854775807
    // seconds, which is 153722867280912930 minutes and 7 seconds.
    const Case cases[] = {
        { 0, "0:00" },
        { 0.49, "0:00" },
        { 0.5, "0:01" },
        { 1.4999, "0:01" },
        { 2.5, "0:03" },
        { 59.49, "0:59" },
        { 59.5, "1:00" },
        { 61, "1:01" },
        { 3725, "62:05" },
        { 36000, "600:00" },
        { -12, "0:00" },
        { -0.5, "0:00" },
        { std::numeric_limits<double>::quiet_NaN(), "0:00" },
        { -inf, "0:00" },
        { inf, "153722867280912930:07" },
        { 1e30, "153722867280912930:07" },
        { 9.2e18, "153333333333333333:20" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceNoteFormat::duration(c.seconds), q(c.text)) << c.seconds;
}

TEST(VoiceNoteFormat, AppendDictation)
{
    struct Case {
        const char* text;
        const char* note;
        const char* result;
    };
    // The dictation is trimmed at both ends while the note keeps its trailing spaces. A line break
    // goes between them only when a non-empty note does not already end in one.
    const Case cases[] = {
        { "  buy milk \n", "", "buy milk" },
        { "buy milk", "Shopping", "Shopping\nbuy milk" },
        { "buy milk", "Shopping\n", "Shopping\nbuy milk" },
        { " \n ", "Shopping", "Shopping" },
        { "", "", "" },
        { "x", "ends in spaces  ", "ends in spaces  \nx" },
        { "\t\u00a0\u2028x\u2029\u0085\r", "", "x" },
        { "a\nb", "n", "n\na\nb" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceNoteFormat::appendDictation(q(c.text), q(c.note)), q(c.result)) << c.text << "|" << c.note;
}

TEST(VoiceNoteFormat, MemoLine)
{
    struct Case {
        double duration;
        const char* transcript;
        const char* line;
    };
    const Case cases[] = {
        { 7.4, "", "\xf0\x9f\x8e\x99 Voice memo (0:07)" },
        { 125, "  call the bank\n", "\xf0\x9f\x8e\x99 Voice memo (2:05): call the bank" },
        { 3, " \n \n", "\xf0\x9f\x8e\x99 Voice memo (0:03)" },
        { 3, " one\ntwo ", "\xf0\x9f\x8e\x99 Voice memo (0:03): one\ntwo" },
    };
    for (const auto& c : cases) {
        VoiceMemo memo;
        memo.duration = c.duration;
        memo.transcript = q(c.transcript);
        const QString line = VoiceNoteFormat::memoLine(memo);
        EXPECT_EQ(line, q(c.line)) << c.transcript;
        // The microphone is a surrogate pair in units 0 and 1, so index 2 is the first unit after
        // it.
        EXPECT_EQ(line.at(2), QLatin1Char(' ')); // no variation selector after U+1F399
    }
}

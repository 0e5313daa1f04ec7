#include "HalvexCore/Notes/NoteLines.h"
#include "HalvexCore/Notes/NoteBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace halvex;
using NoteLines::Range;

namespace {
QString str(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(NoteLines, Clean)
{
    struct Case {
        const char* line;
        const char* cleaned;
    };
    // clang-format off
    const Case cases[] = {
        { "- [ ] Buy milk", "Buy milk" },
        { "* [ ] a", "a" },
        { "[ ]b", "b" },
        { "\u2022 item", "item" },
        { "- [x] done", "[x] done" },        // only "- " comes off
        { "- - twice", "- twice" },          // one marker only
        { "-item", "-item" },
        { "*item", "*item" },
        { "  - [ ]   ", "" },
        { "    - item", "item" },
        { "\t* \tpadded\t ", "padded" },
        { "\u00A0- nbsp\u2003", "nbsp" },    // no-break and em spaces are spaces
        { "plain text", "plain text" },
        { "", "" },
        { "- ", "-" },                       // trimmed first, so "- " no longer matches
        { "-", "-" },
        { "[ ]", "" },
        { "[]x", "[]x" },
        { "\u2022", "\u2022" },              // a bullet alone is no marker
        { "-\u0301 x", "-\u0301 x" },        // a hyphen with an accent is another character
        { "- \u0301x", "- \u0301x" },        // so is a space with one
        { "- [ ]\u0301 x", "[ ]\u0301 x" },  // the bracket differs; "- " still matches
        { "\u2028- x", "\u2028- x" },        // a line separator is not trimmed here
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(NoteLines::clean(str(c.line)), str(c.cleaned)) << c.line;
}

TEST(NoteLines, LineRange)
{
    struct Case {
        const char* text;
        qsizetype start;
        qsizetype end;
        Range range;
    };
    // "ab\ncd\nef": lines at 0..3, 3..6, 6..8.
    const Case cases[] = {
        { "ab\ncd\nef", 0, 0, { 0, 3 } },
        { "ab\ncd\nef", 2, 2, { 0, 3 } }, // just before the break
        { "ab\ncd\nef", 3, 3, { 3, 6 } }, // just after it
        { "ab\ncd\nef", 7, 7, { 6, 8 } }, // the last line has no break
        { "ab\ncd\nef", 8, 8, { 6, 8 } },
        { "ab\ncd\nef", 1, 4, { 0, 6 } },
        { "ab\ncd\nef", 3, 6, { 3, 6 } }, // a selection ending after a break stays on its line
        { "ab\ncd\nef", 3, 7, { 3, 8 } },
        { "ab\n", 3, 3, { 3, 3 } }, // the empty line after a final break
        { "", 0, 0, { 0, 0 } },
        { "\n\n", 1, 1, { 1, 2 } },
        // A carriage return and line feed end one line.
        { "ab\r\ncd", 0, 0, { 0, 4 } },
        { "ab\r\ncd", 2, 2, { 0, 4 } },
        { "ab\r\ncd", 3, 3, { 0, 4 } }, // between the two halves
        { "ab\r\ncd", 4, 4, { 4, 6 } },
        { "ab\r\ncd", 1, 3, { 0, 4 } },
        { "ab\r\ncd", 1, 4, { 0, 4 } },
        { "ab\rcd", 1, 1, { 0, 3 } },
        { "ab\rcd", 3, 3, { 3, 5 } },
        { "ab\n\rcd", 3, 3, { 3, 4 } }, // a line feed then a carriage return are two breaks
        // Line and paragraph separators and U+0085 end lines too.
        { "ab\u2028cd", 0, 0, { 0, 3 } },
        { "ab\u2028cd", 3, 3, { 3, 5 } },
        { "ab\u2029cd", 4, 4, { 3, 5 } },
        { "ab\u0085cd", 1, 1, { 0, 3 } },
        // A vertical tab or form feed does not end a line here.
        { "ab\vcd", 1, 1, { 0, 5 } },
        // Out-of-range selections are clamped.
        { "ab\ncd", -4, 99, { 0, 5 } },
        { "ab\ncd", 4, 1, { 3, 5 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteLines::lineRange(str(c.text), { c.start, c.end }), c.range)
            << QString(str(c.text)).toUtf8().toHex().constData() << " " << c.start << ".." << c.end;
    }
}

TEST(NoteLines, LinesToTasks)
{
    struct Case {
        const char* text;
        Range selection;
        bool converts;
        Range range;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        { "- [ ] Buy milk\nnext", { 3, 3 }, true, { 0, 15 }, { "Buy milk" } },
        // From the middle of line 2 to the middle of line 4: lines 2, 3 and 4, whole.
        { "one\n- two\n* three\nfour\nfive", { 6, 20 }, true, { 4, 23 }, { "two", "three", "four" } },
        // The last line without a break.
        { "keep\n- last", { 7, 7 }, true, { 5, 11 }, { "last" } },
        // Carriage returns with line feeds give each line once.
        { "a\r\nb\r\nc", { 0, 7 }, true, { 0, 7 }, { "a", "b", "c" } },
        // A line separator splits the touched text as well.
        { "a\u2028b", { 0, 3 }, true, { 0, 3 }, { "a", "b" } },
        // Empty, blank and marker-only lines are dropped; all of them: nothing to do.
        { "x\n\n y \n- [ ]\t\nz", { 2, 10 }, true, { 2, 14 }, { "y" } },
        { "x\n\n  \n- [ ]\nz", { 2, 10 }, false, {}, {} },
        { "", { 0, 0 }, false, {}, {} },
        { "note\n", { 5, 5 }, false, {}, {} },
    };
    for (const Case& c : cases) {
        const auto result = NoteLines::linesToTasks(str(c.text), c.selection);
        ASSERT_EQ(result.has_value(), c.converts) << c.text;
        if (!result)
            continue;
        EXPECT_EQ(result->range, c.range) << c.text;
        QStringList lines;
        for (const char* line : c.lines)
            lines.append(str(line));
        EXPECT_EQ(result->lines, lines) << c.text;
    }
}

TEST(NoteLines, ConvertingTheLastLineLeavesTheBreakBeforeIt)
{
    const QString note = str("first\n- last");
    const auto result = NoteLines::linesToTasks(note, { 8, 8 });
    ASSERT_TRUE(result);
    EXPECT_EQ(QString(note).remove(result->range.start, result->range.end - result->range.start), str("first\n"));
}

TEST(NoteBlocks, SplitsAtTheDocumentsParagraphBreaks)
{
    using NoteBlocks::Block;
    const QString note = str("a\r\nb\u2028c\u00A0d\re\u2029f\u0085g\n") + QChar(0xFDD0) + str("h");
    const std::vector<Block> expected = {
        { str(""), str("a") },
        { str("\r\n"), str("b\u2028c\u00A0d") },
        { str("\r"), str("e") },
        { str("\u2029"), str("f\u0085g") },
        { str("\n"), str("") },
        { QString(QChar(0xFDD0)), str("h") },
    };
    EXPECT_EQ(NoteBlocks::split(note), expected);
    EXPECT_EQ(NoteBlocks::join(expected), note);

    EXPECT_EQ(NoteBlocks::split(QString()), (std::vector<Block>{ { QString(), QString() } }));
    EXPECT_EQ(NoteBlocks::split(str("\n")), (std::vector<Block>{ { str(""), str("") }, { str("\n"), str("") } }));
    EXPECT_EQ(NoteBlocks::split(str("\n\r")),
        (std::vector<Block>{ { str(""), str("") }, { str("\n"), str("") }, { str("\r"), str("") } }));
}

TEST(NoteBlocks, RoundTripsAnyText)
{
    // Random texts over an alphabet rich in breaks and look-alikes.
    const char16_t alphabet[] = { u'a', u' ', u'\n', u'\r', u'\t', 0x00A0, 0x0085, 0x2028, 0x2029, 0xFDD0, 0xFDD1,
        0x000B, 0x000C, 0xD83C, 0xDF99, 0x0000 };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text.append(QChar(alphabet[pick(random)]));
        const auto blocks = NoteBlocks::split(text);
        ASSERT_EQ(NoteBlocks::join(blocks), text);
        for (const auto& block : blocks) {
            for (const QChar c : block.text)
                ASSERT_FALSE(NoteBlocks::isParagraphBreak(c.unicode()));
        }
    }
}

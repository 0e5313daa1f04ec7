/*
 * Cuts a note into paragraphs and glues it together again: split stores each break with the
 * paragraph after it, and join concatenates the pairs.
 */
#include "HalvexCore/Notes/NoteBlocks.h"

namespace halvex::NoteBlocks {

bool isParagraphBreak(char16_t c)
{
    return c == 0x000A || c == 0x000D || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

std::vector<Block> split(const QString& note)
{
    std::vector<Block> blocks;
    QString breakBefore;
    qsizetype start = 0;
    for (qsizetype i = 0; i < note.size(); ++i) {
        const char16_t c = note.at(i).unicode();
        if (!isParagraphBreak(c))
            continue;
        blocks.push_back({ breakBefore, note.mid(start, i - start) });
        // A carriage return with its line feed is one break of two units: "a\r\nb" gives {"", "a"}
        // and {"\r\n", "b"}.
        const qsizetype breakLength = c == 0x000D && i + 1 < note.size() && note.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
        breakBefore = note.mid(i, breakLength);
        // The loop's own ++i steps over the last unit of the break.
        i += breakLength - 1;
        start = i + 1;
    }
    blocks.push_back({ breakBefore, note.mid(start) });
    return blocks;
}

QString join(const std::vector<Block>& blocks)
{
    qsizetype size = 0;
    for (const Block& block : blocks)
        size += block.breakBefore.size() + block.text.size();
    QString note;
    note.reserve(size);
    for (const Block& block : blocks)
        note += block.breakBefore + block.text;
    return note;
}

} // namespace halvex::NoteBlocks

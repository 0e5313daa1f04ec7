#pragma once

#include <QString>

#include <vector>

namespace halvex::NoteBlocks {

// A note cut into the paragraphs of a Qt text document. The document turns
// a line feed, a carriage return, a carriage return with line feed, U+2029 and
// the noncharacters U+FDD0 and U+FDD1 alike into one paragraph break, and
// forgets which it was; the note editor keeps the exact break of each
// paragraph beside it, so that the note's text comes back out unchanged. Every
// other character (U+2028, U+0085, no-break spaces, tabs) stays inside its
// paragraph as it is.
struct Block {
    QString breakBefore; // the exact break that precedes the paragraph; empty for the first
    QString text; // the paragraph's characters, never holding a paragraph break

    friend bool operator==(const Block&, const Block&) = default;
};

// Whether the document makes a paragraph break of the code unit.
bool isParagraphBreak(char16_t c);

// The note's paragraphs, in order; always at least one (an empty note is one
// empty paragraph, and a note ending with a break ends with an empty one).
std::vector<Block> split(const QString& note);

// The note again: the paragraphs with their breaks, in order. join(split(x)) == x.
QString join(const std::vector<Block>& blocks);

} // namespace halvex::NoteBlocks

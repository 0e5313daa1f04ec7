#pragma once

#include <QString>

// Text from outside (an agent's command, a path, a task title) may carry
// characters that are never drawn but change how the rest is drawn: a
// right-to-left override makes "txt.exe" read as "exe.txt", a zero-width space
// hides inside a word. Where the user judges such text by how it reads, these
// characters are shown as escapes instead of being applied.
namespace halvex::VisibleText {

// Whether the code point is shown as an escape: formatting characters
// (bidirectional controls, zero-width characters, soft hyphen, tags), every
// other default-ignorable code point (the combining grapheme joiner,
// variation selectors, reserved ones), the Hangul fillers, which draw as
// blank space, combining overlays (a stroke drawn through the letter before
// it), line and paragraph separators, and control characters other than line
// feed and tab. A zero-width joiner between two pictographs (the joins of an
// emoji sequence) and the emoji and text presentation selectors right after a
// pictograph are not shown as escapes; revealed() decides that from their
// neighbours.
bool isHidden(char32_t c);

// `text` with every hidden code point written as "\u202E" (four hex digits)
// or, beyond the basic plane, "\U000E0041" (eight). Text without any comes
// back unchanged, without a copy.
QString revealed(const QString& text);

// How marked() shows a line feed.
enum class LineFeeds {
    inLine, // "⏎" alone: the text stays on one line
    broken, // "⏎" and then the line feed itself
};

// revealed(`text`) with every tab drawn as "→" and every line feed as "⏎",
// so that nothing of a text that will run hides in blank space.
QString marked(const QString& text, LineFeeds feeds);

// User-perceived characters (grapheme clusters) in `text`.
qsizetype characterCount(QStringView text);

} // namespace halvex::VisibleText

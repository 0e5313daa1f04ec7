#pragma once

#include <QString>

// Text from outside (an agent's command, a path, a task title) may carry
// characters that are never drawn but change how the rest is drawn: a
// right-to-left override makes "txt.exe" read as "exe.txt", a zero-width space
// hides inside a word. Where the user judges such text by how it reads, these
// characters are shown as escapes instead of being applied.
namespace halvex::VisibleText {

// Whether the code point is shown as an escape: formatting characters
// (bidirectional controls, zero-width characters, soft hyphen, tags), line
// and paragraph separators, and control characters other than line feed and
// tab. A zero-width joiner between two pictographs (the joins of an emoji
// sequence) is not one of them; revealed() decides that from its neighbours.
bool isHidden(char32_t c);

// `text` with every hidden code point written as "\u202E" (four hex digits)
// or, beyond the basic plane, "\U000E0041" (eight). Text without any comes
// back unchanged, without a copy.
QString revealed(const QString& text);

} // namespace halvex::VisibleText

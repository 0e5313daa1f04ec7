#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace halvex::NoteLines {

// A stretch of a note's text in UTF-16 code units, from `start` up to `end`.
struct Range {
    qsizetype start = 0;
    qsizetype end = 0;

    friend bool operator==(const Range&, const Range&) = default;
};

// Whether the code unit ends a line: line feed, carriage return, next line
// (U+0085), line separator (U+2028) or paragraph separator (U+2029). A
// carriage return followed by a line feed ends one line, not two.
bool isLineTerminator(char16_t c);

// The whole lines that the selection touches: from the start of its first
// line to just after the break that ends its last line (or to the end of the
// text). An insertion point (start == end) gives the line it stands in; a
// selection that ends just after a break does not reach into the next line.
// The selection is clamped to the text first.
Range lineRange(const QString& text, Range selection);

// The line with spaces and tabs (tab and the Zs characters) trimmed from both
// ends and one list or checkbox marker taken off its front: the first of
// "- [ ]", "* [ ]", "[ ]", "- ", "* " and "• " that the trimmed line starts
// with, compared character by character (user-perceived characters), after
// which the rest is trimmed again.
QString clean(const QString& line);

// What Ctrl+Return takes out of a note: the whole lines the selection
// touches and their cleaned texts, in order, without the ones that come out
// empty.
struct LinesToTasks {
    Range range;
    QStringList lines;

    friend bool operator==(const LinesToTasks&, const LinesToTasks&) = default;
};

// None when every touched line is empty after cleaning: then nothing is to
// be taken out. The touched text is split at every line-break character
// (line feed to carriage return, U+0085, U+2028, U+2029), so the two halves of
// a carriage return and line feed leave an empty piece that is dropped.
std::optional<LinesToTasks> linesToTasks(const QString& text, Range selection);

} // namespace halvex::NoteLines

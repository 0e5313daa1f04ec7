#include "HalvexCore/Notes/NoteLines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace halvex::NoteLines {

namespace {

constexpr char16_t lineFeed = 0x000A;
constexpr char16_t carriageReturn = 0x000D;

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isLineBreakCharacter(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

QString trimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The UTF-16 length of the first prefix.size() user-perceived characters of
// `text` when each of them is exactly the matching character of `prefix`;
// none when the text does not start with the prefix that way.
std::optional<qsizetype> prefixLength(const QString& text, const QString& prefix)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (const QChar expected : prefix) {
        const qsizetype to = finder.toNextBoundary();
        if (to < 0 || to - from != 1 || text.at(from) != expected)
            return std::nullopt;
        from = to;
    }
    return from;
}

} // namespace

bool isLineTerminator(char16_t c)
{
    return c == lineFeed || c == carriageReturn || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

Range lineRange(const QString& text, Range selection)
{
    const qsizetype length = text.size();
    const qsizetype location = std::clamp<qsizetype>(selection.start, 0, length);
    const qsizetype selectionEnd = std::clamp<qsizetype>(selection.end, location, length);
    const auto at = [&](qsizetype i) -> char16_t { return i >= 0 && i < length ? text.at(i).unicode() : 0; };

    // Start: back to just after the previous break. A location between a
    // carriage return and its line feed belongs to the line that they end.
    qsizetype start = 0;
    if (location > 0) {
        qsizetype i = location - 1;
        if (at(location) == lineFeed && at(i) == carriageReturn)
            --i;
        while (i >= 0 && !isLineTerminator(at(i)))
            --i;
        start = i + 1;
    }

    // End: from the last selected character (or, for an insertion point, the
    // one after it) on to the end of the break that ends its line.
    qsizetype i = selectionEnd - (selectionEnd > location ? 1 : 0);
    qsizetype end = length;
    if (at(i) == lineFeed) {
        end = i + 1;
    } else {
        while (i < length) {
            if (isLineTerminator(at(i))) {
                end = i + 1;
                if (at(i) == carriageReturn && at(i + 1) == lineFeed)
                    ++end;
                break;
            }
            ++i;
        }
    }
    return { start, std::max(start, end) };
}

QString clean(const QString& line)
{
    static const std::array<QString, 6> markers = {
        QStringLiteral("- [ ]"),
        QStringLiteral("* [ ]"),
        QStringLiteral("[ ]"),
        QStringLiteral("- "),
        QStringLiteral("* "),
        QStringLiteral("\u2022 "),
    };
    const QString trimmed = trimSpaces(line);
    for (const QString& marker : markers) {
        if (const auto length = prefixLength(trimmed, marker))
            return trimSpaces(trimmed.mid(*length));
    }
    return trimmed;
}

std::optional<LinesToTasks> linesToTasks(const QString& text, Range selection)
{
    const Range range = lineRange(text, selection);
    QStringList lines;
    qsizetype pieceStart = range.start;
    for (qsizetype i = range.start; i <= range.end; ++i) {
        if (i < range.end && !isLineBreakCharacter(text.at(i).unicode()))
            continue;
        const QString cleaned = clean(text.mid(pieceStart, i - pieceStart));
        if (!cleaned.isEmpty())
            lines.append(cleaned);
        pieceStart = i + 1;
    }
    if (lines.isEmpty())
        return std::nullopt;
    return LinesToTasks{ range, lines };
}

} // namespace halvex::NoteLines

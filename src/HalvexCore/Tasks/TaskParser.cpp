#include "HalvexCore/Tasks/TaskParser.h"

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Tasks/DateRecognizer.h"

#include <QVarLengthArray>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

namespace {

// Unicode's white space as a regular expression's \s sees it with Unicode
// properties: the separators, and the horizontal and vertical spaces.
bool isSpaceCodePoint(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x180E)
        return true;
    if (c < 0x80)
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// A letter, a number or "_".
bool isWordCodePoint(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// Whether `word` (lower-case ASCII) stands at `at`, in either case.
bool hasWordAt(const std::u32string_view text, std::size_t at, std::u32string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char32_t c = text[at + i];
        if (c >= U'A' && c <= U'Z')
            c += U'a' - U'A';
        if (c != word[i])
            return false;
    }
    return true;
}

// Date phrases are short: their code points mostly fit on the stack.
using CodePoints = QVarLengthArray<char32_t, 64>;

// The code points of a text; false when it holds a lone surrogate.
bool codePoints(QStringView text, CodePoints& out)
{
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        } else {
            out.push_back(c.unicode());
        }
    }
    return true;
}

// White space as a regular expression's \s sees it: tab, line feed, form feed,
// carriage return and every Unicode separator.
bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == u' ')
        return true;
    if (u < 0x80)
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isEdgePunctuation(QChar c)
{
    static constexpr std::u16string_view set = u" ,;-\u2013\u2014";
    return set.find(c.unicode()) != std::u16string_view::npos;
}

// A connector word left at the end of a title ("Pay rent by"), lower-case.
bool isConnector(QStringView word)
{
    static constexpr std::array<std::u16string_view, 6> connectors{ u"at", u"on", u"by", u"due", u"for", u"in" };
    for (const auto connector : connectors) {
        if (word.size() != qsizetype(connector.size()))
            continue;
        bool same = true;
        for (qsizetype i = 0; i < word.size() && same; ++i) {
            char16_t c = word[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            same = c == connector[std::size_t(i)];
        }
        if (same)
            return true;
    }
    return false;
}

struct Range {
    qsizetype start;
    qsizetype length;
};

} // namespace

namespace TaskParser {

bool namesTimeOfDay(QStringView phrase)
{
    CodePoints codes;
    if (!codePoints(phrase, codes))
        return false;
    const std::u32string_view text(codes.data(), std::size_t(codes.size()));
    const auto digitAt = [&](std::size_t i) { return i < text.size() && QChar::isDigit(text[i]); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (digitAt(i)) {
            // A time with minutes, or a number then, maybe after white space, am or pm.
            std::size_t next = i + 1;
            if (next < text.size() && text[next] == U':' && digitAt(next + 1) && digitAt(next + 2))
                return true;
            while (next < text.size() && isSpaceCodePoint(text[next]))
                ++next;
            for (const std::u32string_view suffix : { U"am", U"pm", U"a.m.", U"p.m." }) {
                if (hasWordAt(text, next, suffix))
                    return true;
            }
            continue;
        }
        // A word of its own.
        if (i > 0 && isWordCodePoint(text[i - 1]))
            continue;
        for (const std::u32string_view word :
            { U"noon", U"midnight", U"morning", U"afternoon", U"evening", U"tonight" }) {
            if (hasWordAt(text, i, word) && (i + word.size() == text.size() || !isWordCodePoint(text[i + word.size()])))
                return true;
        }
    }
    return false;
}

ParsedTask parse(const QString& text, const Calendar& calendar)
{
    return parse(text, calendar, Clock::system().now());
}

ParsedTask parse(const QString& text, const Calendar& calendar, Date now)
{
    ParsedTask result;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        result.title = trimmed;
        return result;
    }

    // The first date phrase that resolves sets the due date; every link is kept.
    // The recogniser's matches are disjoint and ascending, so the ranges to cut are too.
    std::vector<Range> cuts;
    for (const RecognizedMatch& match : DateRecognizer::shared().matches(trimmed, calendar, now)) {
        if (match.kind == RecognizedMatch::Kind::date) {
            if (result.due || !match.date)
                continue;
            const QStringView phrase = QStringView(trimmed).mid(match.start, match.length);
            result.hasTime = namesTimeOfDay(phrase);
            result.due = result.hasTime ? *match.date : calendar.startOfDay(*match.date);
            cuts.push_back({ match.start, match.length });
        } else if (match.url) {
            result.links.push_back(*match.url);
            cuts.push_back({ match.start, match.length });
        }
    }

    // Each cut becomes a space; runs of white space become one space, and the
    // spaces at both ends go.
    QString title;
    title.reserve(trimmed.size());
    bool pendingSpace = false;
    auto nextCut = cuts.cbegin();
    for (qsizetype i = 0; i < trimmed.size();) {
        if (nextCut != cuts.cend() && nextCut->start == i) {
            pendingSpace = true;
            i += nextCut->length;
            ++nextCut;
            continue;
        }
        const QChar c = trimmed[i++];
        if (isPatternSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !title.isEmpty())
            title.append(u' ');
        pendingSpace = false;
        title.append(c);
    }

    // One connector word after a space at the very end goes: "Submit report by".
    const qsizetype lastSpace = title.lastIndexOf(u' ');
    if (lastSpace >= 0 && isConnector(QStringView(title).mid(lastSpace + 1)))
        title.truncate(lastSpace);

    // Then edge punctuation: "Pay rent —".
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && isEdgePunctuation(title[begin]))
        ++begin;
    while (end > begin && isEdgePunctuation(title[end - 1]))
        --end;
    title = title.mid(begin, end - begin);

    if (!title.isEmpty()) {
        result.title = title;
    } else if (!result.links.empty()) {
        const QString host = result.links.front().host();
        result.title = host.isEmpty() ? trimmed : host;
    } else {
        result.title = trimmed;
    }
    return result;
}

} // namespace TaskParser

} // namespace halvex
